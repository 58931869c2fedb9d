#pragma once
// The selective binding of the quick paths and the quick renderers on a real server, written once and run
// on each kind: the names a binding may take, and the quick twins' field values compared field by field
// with the ordinary renderers' on the invoice form (a stored record) and the sales order form (a blank form
// and a DC filled by its fill grid).
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "services/uKMVDataObj.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/ImageFieldServerCases.h"
#include "tests/services/MustLoadServerCases.h"
#include "tests/services/RenderServerCases.h"
#include "tests/support/ServerCase.h"

namespace quickrenderservertest {

using formdataservertest::FormCall;

// The value nodes of a rendered data text: "<name>@<row>" to its value (DC nodes have no row). A select
// field rendered with its drop-down carries its value in the item marked "dv" that follows its node.
inline std::map<std::string, std::string> Values(const std::string& json) {
    static const std::regex node(
        R"re(\{"n":"([^"]*)","v":"([^"]*)","r":"([^"]*)"[^}]*\},?(\{"v":"([^"]*)","t":"dv"\})?)re");
    std::map<std::string, std::string> out;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), node); it != std::sregex_iterator(); ++it) {
        const std::string value = (*it)[2].str();
        out[(*it)[1].str() + "@" + (*it)[3].str()] =
            value.empty() && (*it)[4].matched ? (*it)[5].str() : value;
    }
    return out;
}

// The quick renderer's text against the ordinary one's, field by field: each of `keys` is in both with
// the same value; with `within`, every value of the quick text is also the ordinary text's.
inline void ExpectSameValues(const std::string& ordinary, const std::string& quick,
                             const std::vector<std::string>& keys, bool within = true) {
    const auto want = Values(ordinary);
    const auto got = Values(quick);
    for (const std::string& key : keys) {
        ASSERT_TRUE(want.count(key)) << key << " " << ordinary;
        ASSERT_TRUE(got.count(key)) << key << " " << quick;
        EXPECT_EQ(got.at(key), want.at(key)) << key;
    }
    if (!within) return;
    for (const auto& [key, value] : got) {
        ASSERT_TRUE(want.count(key)) << key << " " << ordinary;
        EXPECT_EQ(value, want.at(key)) << key;
    }
}

// A service object over a form data object already bound.
struct Service {
    explicit Service(std::unique_ptr<TKMVDataObj> bound) {
        bound->CreateActionObj(bound->DbCall->transid(), "tstructs");
        service.dbm = bound->dbm;
        service.dbCall = bound->DbCall.get();
        service.act = bound->act.get();
        service.KMVDataObj = std::move(bound);
    }
    std::string Json() const { return service.KMVDataObj->jsonstr; }
    TKMVTStructObj service;
};

// The names a selective binding takes: fields, fill grids and DCs of the stored form only.
inline void SelectiveBindingNames(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    fillgridservertest::MakeSalesOrder(db, kind, s.password);
    struct Case {
        const char* act;
        const char* fldlist;
        const char* fglist;
        const char* fillgriddc;
        const char* failure;  // empty: binds
    };
    const Case cases[] = {
        {"fload", "customer, total", "", "", ""},
        {"fload", "customer,nosuch", "", "", "Field nosuch is not in form sord"},
        {"fload", "dc1", "", "", "Field dc1 is not in form sord"},  // a DC is no field
        {"dep", "fgitems", "", "", "Field fgitems is not in form sord"},
        {"dcload", "item", "dc2`fgitems", "dc2", ""},
        {"dcload", "item", "dc2`dc2", "dc2", ""},
        {"dcload", "item", "dc2`nofg", "dc2", "Field nofg is not in form sord"},
        {"dcload", "item", "dc7`fgitems", "dc2", "Field dc7 is not in form sord"},
        {"dcload", "item", "dc2`fgitems", "customer", "Field customer is not in form sord"},
        {"", "", "", "", ""},
    };
    for (const Case& k : cases) {
        FormCall c(db, kind, s.password);
        const std::string where = std::string(k.act) + " " + k.fldlist + " " + k.fglist + " " + k.fillgriddc;
        if (*k.failure) {
            try {
                c.obj->CreateAndSetDbCall(k.act, "sord", k.fldlist, "'dc2'", k.fglist, k.fillgriddc);
                ADD_FAILURE() << where << ": bound";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), k.failure) << where;
            }
            EXPECT_FALSE(c.obj->DbCall) << where;
            continue;
        }
        ASSERT_NO_THROW(c.obj->CreateAndSetDbCall(k.act, "sord", k.fldlist, "'dc2'", k.fglist, k.fillgriddc))
            << where;
        TStructDef& def = *c.obj->DbCall->Struct;
        EXPECT_TRUE(def.quickload) << where;
        EXPECT_EQ(def.frames.size(), 2u) << where;
        EXPECT_EQ(c.obj->DbCall->transid(), "sord") << where;
    }
    {
        // Only the DCs' first fields and the listed ones are loaded; another is loaded when asked for.
        FormCall c(db, kind, s.password);
        c.obj->CreateAndSetDbCall("fload", "sord", "total", "", "", "");
        TStructDef& def = *c.obj->DbCall->Struct;
        EXPECT_EQ(def.GetFieldIndex("status"), -1);
        EXPECT_GE(def.GetFieldIndex("total"), 0);
        EXPECT_GE(def.GetFieldIndex("item"), 0);
        ASSERT_NE(def.GetField("status"), nullptr);
        EXPECT_GE(def.GetFieldIndex("status"), 0);
        // A field loaded into the header after the header's last load moves the lines' start with it.
        const TFrm& lines = *def.frames.at(1);
        EXPECT_EQ(lines.StartIndex, def.frames.at(0)->FieldCount);
        EXPECT_EQ(def.flds.at(static_cast<size_t>(lines.StartIndex))->FrameNo, 2);
    }
    FormCall none(db, kind, s.password);
    try {
        none.obj->CreateAndSetDbCall("fload", "nosuch", "", "", "", "");
        ADD_FAILURE() << "a form without a definition bound";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "TStructure [nosuch] not available...");
    }
}

// A stored invoice with two lines, loaded and rendered by LoadDataJSON and, over the selective binding
// of a data load, by QuickLoadDataJSON: the same value for every field of both.
inline void QuickLoadDataMatchesLoadData(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    formdataservertest::MakeInvoice(db, kind, s.password);
    const double id = platform::StrToFloat(
        mustloadservertest::SaveInvoice(db, kind, s.password, dbcallservertest::InvoiceForm()));

    FormCall o(db, kind, s.password);
    o.obj->CreateAndSetDbCall("sinv", "", nullptr);
    Service ordinary(std::move(o.obj));
    ordinary.service.dbCall->LoadData(id);
    ordinary.service.LoadDataJSON();

    // A data load's binding names no field: the fields come with the record (loaded as they are read),
    // then the DCs' start indexes are recomputed and the fields put in DC order, as the quick load does.
    FormCall q(db, kind, s.password);
    q.obj->CreateAndSetDbCall("", "sinv", "", "", "", "");
    Service quick(std::move(q.obj));
    TStructDef& def = *quick.service.dbCall->Struct;
    quick.service.dbCall->LoadDataForWeb(id);
    def.MakeProperStartIndex();
    def.SortFldsByFrameOrder();
    quick.service.QuickLoadDataJSON();
    EXPECT_TRUE(q.Traced("Quick Load Data JSON"));
    EXPECT_TRUE(q.Traced("Quick Load Data JSON Completed"));

    EXPECT_EQ(Values(quick.Json()).at("item@2"), "item2") << quick.Json();
    ExpectSameValues(ordinary.Json(), quick.Json(),
                     {"docno@0", "amount@0", "customer@0", "item@1", "item@2", "qty@1", "qty@2", "price@1",
                      "price@2", "qop_recid1@0", "qop_recid2@1", "qop_recid2@2"});
}

// The customer of a sales order (the fill grid's parameter) sent by the client and taken in by the
// ordinary submission or, on a quick path, by the newer one (sort: it recomputes the DCs' start indexes).
enum class TSubmit { Ordinary, Quick, QuickSorted };
inline void OrderCustomer(TKMVTStructObj& service, TSubmit submit) {
    TKMVDataObj& data = *service.KMVDataObj;
    data.XMLDoc = platform::TXMLDocument::FromXML(
        "<root><data><customer id=\"55\" oldid=\"55\">Acme</customer></data></root>");
    if (submit == TSubmit::Ordinary) {
        data.SubmitClientValuesToSD();
        return;
    }
    data.DataSubmitSort = submit == TSubmit::QuickSorted;
    data.SubmitClientValuesToSD_New();
}

// A new sales order of customer Acme: FormLoadJSON over the whole definition and QuickFormLoadJSON over a
// form load's selective binding with dc2's fill grid give the same values for the fields the client lists
// and for the lines the automatic fill grid brings.
inline void QuickFormLoadMatchesFormLoad(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    // The automatic fill grid of a form load needs no parameter here.
    fillgridservertest::MakeSalesOrderTables(
        db, kind, s.password,
        platform::StringReplace(
            fillgridservertest::SalesOrderWithFillGrid(),
            "<a5 plist=\"customer\"><l>select itemcode, qtyv from fgstock where cust = :customer</l>",
            "<a5><l>select itemcode, qtyv from fgstock where cust = 'Acme'</l>"));

    FormCall o(db, kind, s.password);
    o.obj->CreateAndSetDbCall("sord", "", nullptr);
    Service ordinary(std::move(o.obj));
    OrderCustomer(ordinary.service, TSubmit::Ordinary);
    ordinary.service.FormLoadJSON();

    FormCall q(db, kind, s.password);
    q.obj->CreateAndSetDbCall("fload", "sord", "customer,total", "'dc2'", "dc2`fgitems", "");
    Service quick(std::move(q.obj));
    OrderCustomer(quick.service, TSubmit::Quick);
    quick.service.QuickFormLoadJSON("customer,total");
    EXPECT_TRUE(q.Traced("Quick Form Load JSON"));
    EXPECT_FALSE(quick.service.dbCall->Struct->FldLoadedDuringStructLoad);

    ExpectSameValues(ordinary.Json(), quick.Json(), {"customer@0", "item@1", "item@2", "qty@1", "qty@2"});
    // A field list naming no field of dc1: dc1 is not entered, dc2 is for its fill grid.
    FormCall n(db, kind, s.password);
    n.obj->CreateAndSetDbCall("fload", "sord", "", "'dc2'", "dc2`fgitems", "");
    Service none(std::move(n.obj));
    OrderCustomer(none.service, TSubmit::Quick);
    none.service.QuickFormLoadJSON("");
    const auto lines = Values(none.Json());
    EXPECT_FALSE(lines.count("customer@0")) << none.Json();
    EXPECT_EQ(lines.count("item@1"), 1u) << none.Json();
}

// One DC of a new sales order: LoadDCJSON and, over the selective binding of a DC load with its fill
// grid, QuickLoadDCJSON run the fill grid and give the same lines; with nofill neither does.
inline void QuickLoadDCMatchesLoadDC(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    fillgridservertest::MakeSalesOrder(db, kind, s.password);
    for (const bool nofill : {false, true}) {
        FormCall o(db, kind, s.password);
        o.obj->CreateAndSetDbCall("sord", "", nullptr);
        Service ordinary(std::move(o.obj));
        OrderCustomer(ordinary.service, TSubmit::Ordinary);
        ordinary.service.LoadDCJSON(2, nofill);

        FormCall q(db, kind, s.password);
        q.obj->CreateAndSetDbCall("dcload", "sord", "customer", "'dc2'", "dc2`fgitems", "dc2");
        Service quick(std::move(q.obj));
        OrderCustomer(quick.service, TSubmit::QuickSorted);
        quick.service.QuickLoadDCJSON(2, nofill);
        EXPECT_TRUE(q.Traced("Quick Load DC JSON"));

        EXPECT_EQ(Values(quick.Json()).count("item@1"), nofill ? 0u : 1u) << quick.Json();
        std::vector<std::string> lines;  // the lines the ordinary text holds
        for (const auto& entry : Values(ordinary.Json()))
            if (entry.first.rfind("item@", 0) == 0 || entry.first.rfind("qty@", 0) == 0)
                lines.push_back(entry.first);
        ExpectSameValues(ordinary.Json(), quick.Json(), lines);
    }
}

// The grid dependents of a sales order with two lines, rendered over the whole definition (row 1 of each
// named field) and over a dependents binding (every live row of a grid field): the same values.
inline void QuickGridDependentsMatch(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    fillgridservertest::MakeSalesOrderTables(
        db, kind, s.password,
        platform::StringReplace(fillgridservertest::SalesOrderWithFillGrid(), "<a13>0</a13>",
                                "<a13>2.5*4</a13>"));
    const std::string request =
        "<root><data><customer id=\"55\">Acme</customer><qop_recid2>0</qop_recid2><item "
        "rowno=\"1\">pen</item>"
        "<qty rowno=\"1\">1</qty><qop_recid2>0</qop_recid2><item rowno=\"2\">ink</item><qty "
        "rowno=\"2\">2</qty>"
        "</data></root>";
    FormCall o(db, kind, s.password);
    o.obj->CreateAndSetDbCall("sord", "", nullptr);
    Service ordinary(std::move(o.obj));
    TKMVDataObj& od = *ordinary.service.KMVDataObj;
    od.XMLDoc = platform::TXMLDocument::FromXML(request);
    od.SubmitClientValuesToSD();
    od.GridDependentsToJSON("total,item,nosuch");
    od.EndDataJSON();

    FormCall q(db, kind, s.password);
    q.obj->CreateAndSetDbCall("dep", "sord", "customer,item", "", "", "");
    Service quick(std::move(q.obj));
    TKMVDataObj& qd = *quick.service.KMVDataObj;
    qd.XMLDoc = platform::TXMLDocument::FromXML(request);
    qd.depCall = true;
    qd.SubmitClientValuesToSD_New();
    qd.GridDependentsToJSON("total,item,nosuch");  // total is loaded when named
    qd.EndDataJSON();

    EXPECT_EQ(Values(ordinary.Json()).at("total@0"), "10.00") << ordinary.Json();
    EXPECT_EQ(Values(quick.Json()).count("item@2"), 1u) << quick.Json();
    std::vector<std::string> all;  // every field the ordinary text holds (row 1 of each)
    for (const auto& entry : Values(ordinary.Json())) all.push_back(entry.first);
    ExpectSameValues(ordinary.Json(), quick.Json(), all, false);
}

// A grid written again for the client (RefreshGrid): every row's fields are prepared, so a quantity whose
// default the server's stock table gives appears on each submitted line; without it only stored values
// are written, and the grid's image column (dc2_image) of a line without a picture as an empty node.
inline void GridToJSONNewRefreshesRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = renderservertest::SalesOrderWithQtyFromStock();
    form.insert(form.find("<fgitems"), imagefieldservertest::ImageField("dc2_image", 2, "Character", ""));
    fillgridservertest::MakeSalesOrderTables(db, kind, s.password, form);
    const std::string request =
        "<root><data><customer id=\"55\">Acme</customer><qop_recid2>0</qop_recid2><item "
        "rowno=\"1\">pen</item>"
        "<qop_recid2>0</qop_recid2><item rowno=\"2\">ink</item></data></root>";
    std::map<std::string, std::string> rendered[2];
    for (const bool refresh : {false, true}) {
        FormCall q(db, kind, s.password);
        q.obj->CreateAndSetDbCall("dcload", "sord", "item", "'dc2'", "dc2`dc2", "dc2");
        Service quick(std::move(q.obj));
        TKMVDataObj& d = *quick.service.KMVDataObj;
        d.XMLDoc = platform::TXMLDocument::FromXML(request);
        d.SubmitClientValuesToSD_New();
        d.RefreshGrid = refresh;
        const TFrm& fm = *quick.service.dbCall->Struct->frames[1];
        EXPECT_EQ(d.GridToJSONNew(2, false, false), fm.StartIndex + fm.FieldCount);
        d.EndDataJSON();
        rendered[refresh] = Values(quick.Json());
    }
    EXPECT_EQ(rendered[0].count("qty@1"), 0u);
    EXPECT_EQ(rendered[0].at("dc2_image@1"), "");
    EXPECT_EQ(rendered[0].at("dc2_image@2"), "");
    EXPECT_EQ(rendered[1].at("qty@1"), "5.000");
    EXPECT_EQ(rendered[1].at("qty@2"), "5.000");
    for (const char* key : {"item@1", "item@2"}) {
        EXPECT_EQ(rendered[0].at(key), rendered[1].at(key)) << key;
    }
    EXPECT_EQ(rendered[1].at("item@2"), "ink");
}

}  // namespace quickrenderservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QUICK_RENDER_SERVER_CASES(Suite, server, kind)                                                 \
    QO_SERVER_CASES(Suite, server, kind, quickrenderservertest, SelectiveBindingNames,                    \
                    QuickLoadDataMatchesLoadData, QuickFormLoadMatchesFormLoad, QuickLoadDCMatchesLoadDC, \
                    QuickGridDependentsMatch, GridToJSONNewRefreshesRows)
