#pragma once
// The quick paths through the service host on a real server: forms whose structure XML carries the field
// lists of the web client (wsflds) load, refresh and render over a selectively bound stored definition
// and give, for the fields they list, the values of the ordinary operations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/servicehost/HostDependentsServerCases.h"
#include "tests/services/QuickRenderServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostquicktest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using quickrenderservertest::ExpectSameValues;
using quickrenderservertest::Values;

// A client's structure XML: the header element with its field lists, then the elements of `rest`.
inline std::string Structure(const std::string& wsflds, const std::string& nonsave = "",
                             const std::string& rest = "") {
    return "<root><sinv cat=\"tstruct\" wsflds=\"" + wsflds + "\" nonsaveflds=\"" + nonsave + "\"/>" + rest +
           "</root>";
}

// The invoice's field lists: the form-load fields, no fill grid, the web-service fields of the grid.
inline std::string InvoiceFields() {
    return "true~amount,docno~~dc2`item,dc2`qty,dc2`price,dc2`ltotal";
}

// The answer of an operation in h's session with a structure XML, without trailer and key.
inline std::string Call(InvoiceHost& h, const std::string& op, const std::string& attrs,
                        const std::string& body, const std::string& sxml, bool* trailer = nullptr) {
    const std::string raw = h.Raw(op, "<root " + h.Session() + " " + attrs + ">" + body + "</root>", sxml);
    return hostformsavetest::Clean(raw, &h.key, trailer);
}

// One operation asked ordinarily and quickly: the fields of `keys` alike, the trailer alike.
struct Twin {
    const char* op;
    const char* attrs;
    std::vector<std::string> keys;
};

inline void CompareTwins(InvoiceHost& h, const std::vector<Twin>& twins, const std::string& body,
                         const std::string& sxml) {
    for (const Twin& t : twins) {
        SCOPED_TRACE(std::string(t.op) + " " + t.attrs);
        bool ordinaryTrailer = false, quickTrailer = false;
        const std::string ordinary = h.Call(t.op, t.attrs, body, &ordinaryTrailer);
        const std::string quick = Call(h, t.op, t.attrs, body, sxml, &quickTrailer);
        EXPECT_EQ(quick.find("error"), std::string::npos) << quick;
        EXPECT_EQ(quickTrailer, ordinaryTrailer);
        ExpectSameValues(ordinary, quick, t.keys, false);
    }
}

// The dependent refresh, the grid row operations, the grid dependents and a DC's drop-downs on the quick
// path against the ordinary operations; a structure XML's own field elements change nothing.
inline void Dependents(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", hostdependentstest::DependentsForm());
    const std::string lines = hostdependentstest::Lines();
    const std::string sxml = Structure(InvoiceFields());
    const std::vector<Twin> twins = {
        {"GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"", {"twice@0"}},
        {"GetDepentendFieldValues",
         "recordid=\"0\" transid=\"sinv\" field=\"qty\" activerow=\"2\"",
         {"ltotal@2", "twice@0"}},
        {"AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"3\"", {"qop_recid2@3"}},
        {"DeleteGridRowValues", "recordid=\"0\" transid=\"sinv\" frameno=\"2\"", {"twice@0"}},
        {"RefreshGridDependents", "transid=\"sinv\" dcname=\"dc2\"", {"twice@0"}},
        {"LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc2\"", {"ltotal@1", "ltotal@2"}},
    };
    CompareTwins(h, twins, lines, sxml);

    // Only what the changed field's dependants need: the amount's refresh renders twice alone.
    const std::string amount =
        Call(h, "GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"", lines, sxml);
    const auto values = Values(amount);
    EXPECT_EQ(values.count("ltotal@1"), 0u) << amount;
    EXPECT_EQ(values.at("twice@0"), "200.00") << amount;
    // A new row renders its prepared fields; the quick renderer leaves out empty and zero values.
    const std::string row =
        Call(h, "AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"3\"", lines, sxml);
    EXPECT_NE(row.find("{\"n\":\"DC2\",\"v\":\"3\""), std::string::npos) << row;
    EXPECT_EQ(Values(row).count("ltotal@3"), 0u) << row;
    const std::string far =
        Call(h, "AddGridRowValues", "recordid=\"0\" transid=\"sinv\" dcname=\"2\" rowno=\"555555551\"", lines,
             sxml);
    EXPECT_EQ(far, "{\"error\":[{\"msg\":\"Row number 555555551 of DC 2 is not valid. 555555551\"}]}") << far;
    const std::string active =
        Call(h, "GetDepentendFieldValues",
             "recordid=\"0\" transid=\"sinv\" field=\"qty\" activerow=\"555555551\"", lines, sxml);
    EXPECT_EQ(active, "{\"error\":[{\"msg\":\"Row number 555555551 of field qty is not valid.\"}]}")
        << active;

    // Field elements sent with the structure (another expression, another mode of entry, an added field
    // with a query) are not read: the answers equal those of the header element alone.
    const std::string changed = Structure(
        InvoiceFields(), "",
        "<twice cat=\"field\" dcno=\"1\"><a1>twice</a1><a3>Numeric</a3><a6>Fill</a6><a7><a27>qty</a27></a7>"
        "<a13>amount*3</a13><a58>eamount</a58></twice>"
        "<amount cat=\"field\" dcno=\"1\"><a1>amount</a1><a58>eevil</a58></amount>"
        "<evil cat=\"field\" dcno=\"1\"><a1>evil</a1><a6>Select</a6><a7><a22>select qousers.password from "
        "qousers</a22></a7></evil>");
    for (const Twin& t : twins) {
        SCOPED_TRACE(std::string("sent elements ") + t.op);
        const std::string plain = Call(h, t.op, t.attrs, lines, sxml);
        EXPECT_EQ(Call(h, t.op, t.attrs, lines, changed), plain);
    }

    // Names the stored form lacks fail; a header element without wsflds takes the ordinary path.
    EXPECT_EQ(Call(h, "GetDepentendFieldValues", "recordid=\"0\" transid=\"sinv\" field=\"amount\"", lines,
                   Structure("true~amount,nosuch~~")),
              "{\"error\":[{\"msg\":\"Field nosuch is not in form sinv\"}]}");
    EXPECT_EQ(Call(h, "LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc2\"", lines,
                   Structure("true~~dc2`nofg~")),
              "{\"error\":[{\"msg\":\"Field nofg is not in form sinv\"}]}");
    const std::string ordinary = h.Call("GetDepentendFieldValues", twins[1].attrs, lines);
    EXPECT_EQ(
        Call(h, "GetDepentendFieldValues", twins[1].attrs, lines, "<root><sinv cat=\"tstruct\"/></root>"),
        ordinary);

    // A DC without a form-load fill grid or web-service field has nothing to load quickly.
    EXPECT_EQ(Call(h, "LoadDCCombos", "recordid=\"0\" transid=\"sinv\" dcname=\"dc1\"", lines, sxml),
              "{\"error\":[{\"msg\":\"No autofill/autofield for quick dc load...\"}]}");

    // A user whose role makes the submitted amount view-only reads the form read-only on the quick path too.
    h.Exec(
        "update qouseraccess set props = '<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c></tc>"
        "</root>' where rname = 'r1'");
    const std::string viewOnly =
        Call(h, "GetDepentendFieldValues", twins[0].attrs, Data(Header("600"), {}), sxml);
    EXPECT_NE(viewOnly.find("{\"n\":\"twice\",\"v\":\"1200.00\""), std::string::npos) << viewOnly;
    EXPECT_NE(viewOnly.find("*$*{\"formcontrol\":[{\"readonlytrans\":\"yes\"}]}"), std::string::npos)
        << viewOnly;

    // Without an access document every quick operation refuses whole (a new row's refusal ends with its
    // row number).
    h.Exec("delete from qouseraccess");
    const std::string refusal = "User does not have access to this structure...";
    for (const Twin& t : twins) {
        const std::string suffix = std::string(t.op) == "AddGridRowValues" ? " 3" : "";
        EXPECT_EQ(Call(h, t.op, t.attrs, lines, sxml), "{\"error\":[{\"msg\":\"" + refusal + suffix + "\"}]}")
            << t.op;
    }
}

// The quick form load (open path and record path) and the quick load data against their ordinary twins.
inline void Loads(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", hostdependentstest::DependentsForm());
    const std::string lines = hostdependentstest::Lines();
    const std::string sxml = Structure(InvoiceFields());
    h.Call("SaveData", "", lines);
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty());
    const std::vector<std::string> rows = h.Column("select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> stored = {"docno@0",      "amount@0",    "customer@0", "item@1",
                                             "item@2",       "qty@2",       "price@1",    "qop_recid1@0",
                                             "qop_recid2@1", "qop_recid2@2"};
    const std::string byId = "transid=\"sinv\" recordid=\"" + rid + "\"";
    CompareTwins(
        h,
        {{"LoadData", byId.c_str(), stored},
         {"DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"", {"customer@0", "docdate@0"}}},
        lines, sxml);
    CompareTwins(h, {{"DoFormLoad", "recordid=\"0\" transid=\"sinv\"", stored}},
                 "<docno>" + h.One("select docno from sinv") + "</docno>", sxml);
    const std::string loaded = Call(h, "LoadData", byId, "", sxml);
    EXPECT_EQ(Values(loaded).at("qop_recid2@2"), rows[1]) << loaded;
    EXPECT_EQ(Values(loaded).at("docno@0"), "INV/00001") << loaded;

    // A blank form on the quick path ends with the global variables of its queries.
    const std::string blank =
        Call(h, "DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"", lines, sxml);
    EXPECT_NE(blank.find("*$*{\"globalVars\":["), std::string::npos) << blank;

    // No record: the trailer alone.
    bool trailer = false;
    EXPECT_EQ(Call(h, "LoadData", "transid=\"sinv\" recordid=\"0\"", "", sxml, &trailer), "");
    EXPECT_TRUE(trailer);

    // Non-save fields limit the expression refresh of the loaded record to their DCs.
    const std::string limited = Call(h, "LoadData", byId, "", Structure(InvoiceFields(), "amount"), &trailer);
    EXPECT_TRUE(trailer);
    EXPECT_EQ(Values(limited).at("amount@0"), Values(loaded).at("amount@0")) << limited;

    // The form's configuration is answered after "$*$" only when the client does not hold it.
    h.Exec(
        "insert into qoconfigdata (config_name, input_value_json, apply_formtransid) values ('p1', 'v1', "
        "'sinv')");
    h.Login("ann");
    const std::string config = "$*${\"configdata\":{\"p1\":\"v1\"}}";
    const std::string asked = Call(h, "LoadData", byId + " configdata_cached=\"f\"", "", sxml);
    EXPECT_EQ(asked.size() > config.size() ? asked.substr(asked.size() - config.size()) : asked, config)
        << asked;
    const std::string held = Call(h, "LoadData", byId + " configdata_cached=\"t\"", "", sxml);
    EXPECT_EQ(held.find("$*$"), std::string::npos) << held;

    h.Exec("delete from qouseraccess");
    EXPECT_EQ(Call(h, "LoadData", byId, "", sxml),
              "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
    EXPECT_EQ(Call(h, "DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"", lines, sxml),
              "{\"error\":[{\"msg\":\"User does not have access to this structure...\"}]}");
}

// The checks before the session: a descriptor without its form-load flag and a missing attribute answer as
// each quick twin's frame says, and each Fast operation answers exactly as its twin.
inline void Checks(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", hostdependentstest::DependentsForm());
    const std::string noFlag = Structure("~amount~~");
    const auto error = [](const std::string& m) { return "{\"error\":[{\"msg\":\"" + m + "\"}]}"; };
    const std::string dcFlag = "Quick dc load Structure XML not valid...";
    struct Case {
        const char* op;
        std::string request, sxml, answer;
    };
    const std::string session = h.Session();
    const std::vector<Case> cases = {
        {"GetDepentendFieldValues",
         "<root " + session + " recordid=\"0\" transid=\"sinv\" field=\"amount\"/>", noFlag,
         "*$*" + error(dcFlag)},
        {"AddGridRowValues", "<root " + session + " recordid=\"0\" transid=\"sinv\" dcname=\"2\"/>", noFlag,
         error(dcFlag + " 0")},
        {"DeleteGridRowValues", "<root " + session + " recordid=\"0\" transid=\"sinv\" frameno=\"2\"/>",
         noFlag, error(dcFlag)},
        {"LoadDCCombos", "<root " + session + " transid=\"sinv\" dcname=\"dc2\"/>", noFlag, error(dcFlag)},
        {"DoFillGridValues", "<root " + session + " transid=\"sinv\" frameno=\"2\"/>", noFlag,
         "*$*" + error(dcFlag)},
        {"RefreshGridDependents", "<root " + session + " transid=\"sinv\" dcname=\"dc2\"/>", noFlag,
         error(dcFlag)},
        {"DoFormLoad", "<root " + session + " recordid=\"0\" transid=\"sinv\"/>", noFlag,
         error("Quick form load Structure XML not valid...")},
        {"DoFormLoad", "<root " + session + " recordid=\"0\" transid=\"sinv\"/>", Structure("false~amount~~"),
         error("Quick form load Structure XML not valid...")},
        {"DoFormLoad", "<root qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" act=\"open\"/>",
         Structure(InvoiceFields()), error("Sessionid not specified in DoFormLoad")},
        {"DoFillGridValues", "<root " + session + " transid=\"sinv\"/>", Structure(InvoiceFields()),
         "*$*" + error("Target DC tag not specified in call to webservice GetFillGridValues")},
        {"LoadData", "<root qopapp=\"app1\" transid=\"sinv\" recordid=\"1\"/>", Structure(InvoiceFields()),
         "*$*" + error("Sessionid not specified in LoadData")},
        {"LoadDCCombos", "<root " + session + " transid=\"sinv\"/>", Structure(InvoiceFields()),
         error("dcname tag not specified in call to webservice LoadDCCombos")},
    };
    for (const Case& c : cases) {
        const std::string answer = h.Raw(c.op, c.request, c.sxml);
        EXPECT_EQ(answer, c.answer) << c.op << " " << c.request;
        // The Fast twin (where there is one) answers the same.
        const std::string fast = std::string("Fast") + c.op;
        if (TKMVTStructObj::FindOperation(fast)) {
            EXPECT_EQ(h.Raw(fast, c.request, c.sxml), answer) << fast;
        }
    }
    // Fast twins of the ordinary paths: the same refusals for a request without session or with a wrong one.
    for (const char* op :
         {"DoFormLoad", "LoadData", "GetDepentendFieldValues", "LoadDCCombos", "DoFillGridValues"}) {
        for (const std::string& request :
             {std::string("<root qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" field=\"a\" dcname=\"dc2\" "
                          "frameno=\"2\"/>"),
              std::string("<root sessionid=\"x\" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" field=\"a\" "
                          "dcname=\"dc2\" frameno=\"2\"/>"),
              std::string("<root sessionid=\"x\" recordid=\"0\" transid=\"sinv\"/>")}) {
            const std::string ordinary = hostformsavetest::Clean(h.Raw(op, request));
            EXPECT_EQ(hostformsavetest::Clean(h.Raw(std::string("Fast") + op, request)), ordinary)
                << op << request;
            EXPECT_NE(ordinary.find("error"), std::string::npos) << op << ordinary;
        }
    }
    // A structure text that does not parse fails the call itself (the host's fault).
    try {
        const std::string fault = h.Raw("GetDepentendFieldValues", "<root " + session + "/>", "<root><sinv");
        ADD_FAILURE() << "answered " << fault;
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
}

// An entered field of the sales order's batches (dc3).
inline std::string PopField(const std::string& name, const std::string& type, const std::string& width,
                            const std::string& dec) {
    const std::string entry = "<a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15>";
    return "<" + name + " cat=\"field\" dcno=\"3\"><a1>" + name + "</a1><a2>" + name + "</a2><a3>" + type +
           "</a3><a4>" + width + "</a4><a5>" + dec + "</a5>" + entry + "</" + name + ">";
}

// The sales order with a fill-grid dependant (the customer's items fill the lines), a pick-list field
// whose typed value is checked against its choices and a pop grid of the lines (their batches).
inline std::string SalesOrderForm() {
    std::string x = fillgridservertest::SalesOrderWithFillGrid();
    x = platform::StringReplace(x, "<a58><e>total</e></a58></customer>", "<a58>gdc2,etotal</a58></customer>");
    x = platform::StringReplace(x, "<a58><e>total</e></a58></qty>", "<a58>etotal</a58></qty>");
    x.insert(x.find("<dc2 "),
             "<carrier cat=\"field\" dcno=\"1\"><a1>carrier</a1><a2>Carrier</a2><a3>Character</a3><a4>40</a4>"
             "<a5>0</a5><a6>Select</a6><a7><a22 txt=\"t\">select custname from customer {dynamicfilter "
             "custname~Name} order by custname</a22></a7><a9>True</a9><a12>True</a12><a15>True</a15>"
             "<a58>enotes</a58></carrier>");
    // A line's batches: a pop grid of the lines keyed by the item and filled from the batch stock, opened
    // at the line's batch button; the item names it as its dependant.
    x.insert(
        x.find("</qty>") + 6,
        "<batchbtn cat=\"field\" dcno=\"2\"><a1>batchbtn</a1><a2>Batches</a2><a3>Character</a3><a4>1</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>False</a12><a15>True</a15></batchbtn>");
    x.insert(x.find("</item>"), "<a58>ddc3</a58>");
    x.insert(
        x.find("<designer"),
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Batches</a2><a3>3</a3><a5>sorderbatch</a5><a6>True</a6>"
        "<a9 pop=\"t\"/><a17>True</a17><a18>Batches</a18><a19>dc2</a19><a20>item</a20><a21>batchbtn</a21>"
        "<a24 firm=\"t\" auto=\"t\" kcol=\"batch\"><l>select batch, bqty from batchstock where itemcode = "
        ":item order by batch</l></a24></dc3>" +
            PopField("sub3_item", "Character", "20", "0") + PopField("batch", "Character", "20", "0") +
            PopField("bqty", "Numeric", "10", "2") + PopField("sub3_autofill", "Character", "1", "0"));
    return x;
}

inline std::string Order(const std::string& customer, const std::string& carrier) {
    return "<data transid=\"sord\"><docno></docno><docdate>05/03/2024</docdate><customer>" + customer +
           "</customer><carrier>" + carrier + "</carrier></data>";
}

inline void SalesOrder(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", SalesOrderForm());
    h.Exec(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('r1', 'sord', 't', '<root/>', "
        "1)");
    h.Exec("create table fgstock (cust varchar(40), itemcode varchar(20), qtyv numeric(10,3))");
    h.Exec(
        "insert into fgstock (cust, itemcode, qtyv) values ('Acme', 'pen', 1.5), ('Acme', 'ink', 2), "
        "('Bolt', 'pad', 3)");
    h.Exec("insert into customer (customerid, custname) values (56, 'Bolt')");
    const std::string sxml =
        "<root><sord cat=\"tstruct\" wsflds=\"true~customer,total~dc2`fgitems~dc2`item,dc2`qty\"/></root>";
    const std::string acme = Order("Acme", "Acme");
    const std::vector<std::string> lines = {"item@1", "item@2", "qty@1", "qty@2"};

    // The customer's change fills the lines from its fill grid, on both paths.
    const std::string filled =
        h.Call("GetDepentendFieldValues", "recordid=\"0\" transid=\"sord\" field=\"customer\"", acme);
    const auto items = Values(filled);
    ASSERT_TRUE(items.count("item@2")) << filled;
    EXPECT_EQ(items.at("item@1"), "ink") << filled;
    EXPECT_EQ(items.at("item@2"), "pen") << filled;
    EXPECT_EQ(items.count("item@3"), 0u) << filled;
    CompareTwins(h,
                 {{"GetDepentendFieldValues",
                   "recordid=\"0\" transid=\"sord\" field=\"customer\" dcname=\"dc1,dc2\"", lines},
                  {"DoFillGridValues", "transid=\"sord\" frameno=\"2\" fgname=\"fgitems\"", lines},
                  {"LoadDCCombos", "recordid=\"0\" transid=\"sord\" dcname=\"dc2\"", lines}},
                 acme, sxml);
    // A line's change on the quick path: the fill grid of its own DC is not loaded, the total recomputed.
    const std::string line =
        "<data transid=\"sord\"><customer>Acme</customer><qop_recid2 rowno=\"1\">0</qop_recid2><item "
        "rowno=\"1\">pen</item><qty rowno=\"1\">2</qty></data>";
    CompareTwins(h,
                 {{"GetDepentendFieldValues",
                   "recordid=\"0\" transid=\"sord\" field=\"qty\" activerow=\"1\"",
                   {"total@0"}}},
                 line, sxml);

    // A typed pick-list value among its choices is taken ("idupdate" yes); one that only matches a part of
    // a choice is refused with the matching choices ("idupdate" no) and a message; one matching none lists
    // nothing.
    const std::string pick = "recordid=\"0\" transid=\"sord\" field=\"carrier\"";
    const std::string taken = h.Call("GetDepentendFieldValues", pick, acme);
    EXPECT_NE(
        taken.find("*$*{\"pickdata\":[{\"rcount\":\"1\"},{\"idupdate\":\"yes\"},{\"fname\":\"carrier\"},"
                   "{\"fvalue\":\"Acme\"}]}"),
        std::string::npos)
        << taken;
    const std::string partly = h.Call("GetDepentendFieldValues", pick, Order("Acme", "Ac"));
    EXPECT_NE(partly.find("{\"idupdate\":\"no\"}"), std::string::npos) << partly;
    EXPECT_NE(partly.find("{\"msg\":\"Invalid selection Ac in Carrier\"}"), std::string::npos) << partly;
    const std::string refused = h.Call("GetDepentendFieldValues", pick, Order("Acme", "Nobody"));
    EXPECT_NE(refused.find("*$*{\"pickdata\":[{\"rcount\":\"0\"},{\"fname\":\"carrier\"}]}*$*{\"message\":[{"
                           "\"msg\":\"Invalid selection Nobody in Carrier\"}]}"),
              std::string::npos)
        << refused;

    // A line's new item refills that line's batches (the item's pop-grid dependant): the pop grid's node and
    // the batch rows of the line, whatever the client sent for them.
    h.Exec("create table batchstock (itemcode varchar(20), batch varchar(20), bqty numeric(10,2))");
    h.Exec("insert into batchstock values ('pen', 'b1', 5), ('pen', 'b2', 3), ('ink', 'k1', 2)");
    const std::string twoLines =
        "<data transid=\"sord\"><customer>Acme</customer><qop_recid2 rowno=\"1\">0</qop_recid2><item "
        "rowno=\"1\">pen</item><qty rowno=\"1\">2</qty><qop_recid2 rowno=\"2\">0</qop_recid2><item "
        "rowno=\"2\">ink</item><qty rowno=\"2\">1</qty><qop_recid3 rowno=\"1\">0</qop_recid3><sub3_item "
        "rowno=\"1\">pen</sub3_item><batch rowno=\"1\">old</batch><bqty rowno=\"1\">9</bqty><sub3_autofill "
        "rowno=\"1\">T</sub3_autofill><qop_recid3 rowno=\"2\">0</qop_recid3><sub3_item "
        "rowno=\"2\">pen</sub3_item><batch rowno=\"2\">hand</batch><bqty rowno=\"2\">1</bqty>"
        "<qop_recid3 rowno=\"3\">0</qop_recid3><sub3_item rowno=\"3\">ink</sub3_item><batch "
        "rowno=\"3\">k1</batch><bqty rowno=\"3\">2</bqty><sub3_autofill rowno=\"3\">T</sub3_autofill></data>";
    const std::string item = "recordid=\"0\" transid=\"sord\" field=\"item\" activerow=\"1\"";
    // Line 1 (pen): its stale filled batch goes (d1), the hand-made one stays, the stock's two are added
    // (i3, i4); the rows the fill wrote are rendered.
    const std::string line1 = h.Call("GetDepentendFieldValues", item, twoLines);
    EXPECT_EQ(
        line1,
        "{\"data\":[{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"0\",\"r\":"
        "\"0\",\"t\":\"s\"},{\"n\":\"total\",\"v\":\"0.00\",\"r\":\"0\",\"t\":\"s\"},{\"n\":\"DC2\",\"v\":"
        "\"2\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},{\"n\":\"qop_recid2\",\"v\":\"0\",\"r\":\"1\",\"t\":"
        "\"s\"},{\"n\":\"DC3\",\"v\":\"4\",\"cr\":\"d1,i3,i4\",\"dr\":\"0\",\"t\":\"dc\",\"hasdatarows\":"
        "\"yes\"},{\"n\":\"qop_recid3\",\"v\":\"0\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"sub3_item\",\"v\":"
        "\"pen\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"batch\",\"v\":\"b1\",\"r\":\"3\",\"t\":\"s\"},{\"n\":"
        "\"bqty\",\"v\":\"5.00\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"sub3_autofill\",\"v\":\"T\",\"r\":\"3\","
        "\"t\":\"s\"},{\"n\":\"qop_recid3\",\"v\":\"0\",\"r\":\"4\",\"t\":\"s\"},{\"n\":\"sub3_item\",\"v\":"
        "\"pen\",\"r\":\"4\",\"t\":\"s\"},{\"n\":\"batch\",\"v\":\"b2\",\"r\":\"4\",\"t\":\"s\"},{\"n\":"
        "\"bqty\",\"v\":\"3.00\",\"r\":\"4\",\"t\":\"s\"},{\"n\":\"sub3_autofill\",\"v\":\"T\",\"r\":\"4\","
        "\"t\":\"s\"}]}")
        << line1;
    // Line 2 (ink): its filled batch already matches the stock, nothing changes and it alone is rendered.
    const std::string line2 =
        h.Call("GetDepentendFieldValues", "recordid=\"0\" transid=\"sord\" field=\"item\" activerow=\"2\"",
               twoLines);
    EXPECT_NE(
        line2.find("{\"n\":\"DC3\",\"v\":\"3\",\"t\":\"dc\",\"hasdatarows\":\"yes\"},{\"n\":"
                   "\"qop_recid3\",\"v\":\"0\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"sub3_item\",\"v\":\"ink\","
                   "\"r\":\"3\",\"t\":\"s\"},{\"n\":\"batch\",\"v\":\"k1\",\"r\":\"3\",\"t\":\"s\"},{\"n\":"
                   "\"bqty\",\"v\":\"2.00\",\"r\":\"3\",\"t\":\"s\"},{\"n\":\"sub3_autofill\",\"v\":\"T\","
                   "\"r\":\"3\",\"t\":\"s\"}]}"),
        std::string::npos)
        << line2;
    EXPECT_EQ(Values(line2).count("batch@4"), 0u) << line2;
    // The quick twin renders the listed fields of the line alike.
    CompareTwins(h, {{"GetDepentendFieldValues", item.c_str(), {"qop_recid2@1"}}}, twoLines, sxml);
}

}  // namespace hostquicktest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_QUICK_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, hostquicktest, Dependents, Loads, Checks, SalesOrder)
