// The field dependency analysis on the XML path, without a server: golden documents, order keys, ordered
// dependents texts, DC captions, failures and the effects an analysed expression must not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Json.h"
#include "tests/definitions/DependencyTestSupport.h"
#include "tests/foundation/TempFolder.h"
#include "tests/platform/LocalHttpServer.h"

using namespace platform;
using namespace deptest;

namespace {

std::string Child(const TXMLDocument& doc, const std::string& element, const std::string& child) {
    const TXMLNode e = doc.DocumentElement().FindNode(element);
    const TXMLNode c = e ? e.FindNode(child) : TXMLNode();
    return c ? c.Text() : "<none>";
}

std::string Attr(const TXMLDocument& doc, const std::string& element, const std::string& name) {
    const TXMLNode e = doc.DocumentElement().FindNode(element);
    return e && e.HasAttribute(name) ? e.Attribute(name) : "<none>";
}

const TFldDep& Record(const TGetDependencies& d, const std::string& name) {
    for (const auto& r : d.FldsList())
        if (r->FldName == name) return *r;
    throw Exception("no record " + name);
}

}  // namespace

// The order form: select fields with braces, "(:" lists and parameters, chained expressions across DCs, a
// link field, an auto-generated field with a prefix field, a firm-bind fill grid, a pop grid with auto-fill
// SQL, a DC caption naming a field, an application variable in SQL and a system variable in an expression.
TEST(GetDependencies, RichFormCompletesTheDocument) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(Fixture("deps_order.xml"));
    s.Analyse(doc);
    struct Row {
        const char *field, *a58, *a66;
    };
    const Row rows[] = {
        {"branch", "$1,adocno,scustcode,fcustname,gdc2,sitem,d4", "branch~docno,custcode,custname,item"},
        {"docno", "sitem,d4", "docno,branch~item,custcode"},
        {"custcode", "fcustname,gdc2,sitem,d4,$1", "custcode,branch~custname,item,docno"},
        {"custname", "$1", "custname,custcode,branch"},
        {"rate", "ediscount,eamount,etotal", "rate~discount,amount,qty,total"},
        {"discount", "eamount,etotal", "discount,rate~amount,qty,total"},
        {"item", "d4", "item,docno,branch,custcode"},
        {"qty", "eamount,etotal", "qty~amount,rate,discount,total"},
        {"amount", "etotal", "amount,qty,rate,discount~total"},
        {"total", "", "total,amount,qty,rate,discount"},
        {"note", "", "note"},
        {"batch", "", "batch"},
        {"bqty", "", "bqty"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Child(doc, r.field, "a58"), r.a58) << r.field;
        EXPECT_EQ(Child(doc, r.field, "a66"), r.a66) << r.field;
    }
    // The grid DC takes the parents of its fields and its fill grid; the other DCs take none.
    EXPECT_EQ(Attr(doc, "dc2", "plist"), "docno,branch,custcode,amount,qty,rate,discount,total");
    for (const char* dc : {"dc1", "dc3", "dc4"}) EXPECT_EQ(Attr(doc, dc, "plist"), "<none>") << dc;
    EXPECT_EQ(Attr(doc, "ord", "wsflds"),
              "true~custcode,custname,discount,amount,total,note~dc2`fgitems~dc1`custcode");
    EXPECT_EQ(Attr(doc, "ord", "nonsaveflds"), "custname");
}

TEST(GetDependencies, RecordsKeepParentsVariablesAndDependentsByKind) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(Fixture("deps_order.xml"));
    auto d = s.Analyse(doc);
    const TFldDep& branch = Record(*d, "branch");
    EXPECT_EQ(branch.Slist, "custcode,item");
    EXPECT_EQ(branch.Flist, "custname");
    EXPECT_EQ(branch.Aglist, "docno");
    EXPECT_EQ(branch.FgList, "dc2");
    EXPECT_EQ(branch.Sflist, "4");
    EXPECT_EQ(branch.dclist, "1");
    EXPECT_EQ(branch.Vlist, "region");  // a variable of a dependent
    const TFldDep& custcode = Record(*d, "custcode");
    EXPECT_EQ(custcode.DVList, "region");
    const TFldDep& item = Record(*d, "item");
    EXPECT_EQ(item.DPList, "docno,custcode");
    EXPECT_EQ(item.PList, "docno,branch,custcode");
    const TFldDep& total = Record(*d, "total");
    EXPECT_EQ(total.DPList, "amount,discount");
    EXPECT_EQ(total.PList, "amount,qty,rate,discount");
    EXPECT_EQ(Record(*d, "note").DVList, "username");
    ASSERT_EQ(d->FgDepList().size(), 1u);
    EXPECT_EQ(d->FgDepList()[0].FGName, "fgitems");
    EXPECT_EQ(d->FgDepList()[0].PList, "custcode,branch");
    EXPECT_EQ(d->FgDepList()[0].VList, "region");
    // The model is left in frame and load order.
    std::vector<std::string> order;
    for (const auto& f : d->Model().flds) order.push_back(f->FieldName);
    EXPECT_EQ(order, (std::vector<std::string>{"branch", "docno", "custcode", "custname", "rate", "discount",
                                               "item", "qty", "amount", "total", "note", "batch", "bqty"}));
}

TEST(GetDependencies, MobileSessionsGetTheFormAsJsonRows) {
    DependencySession s;
    s.gf().MobileWSFlag = true;
    TXMLDocument doc = TXMLDocument::FromXML(Fixture("deps_order.xml"));
    auto d = s.Analyse(doc);
    // The text stays open with the comma after its last row; a reader closes it.
    std::string json = d->StructJson;
    ASSERT_EQ(json.rfind("{\"result\":{\"row\":[", 0), 0u);
    ASSERT_EQ(json.back(), ',');
    json.pop_back();
    const TJSONValue v = ParseJSON(json + "]}}");
    const TJSONValue& rows = v["result"]["row"];
    ASSERT_EQ(rows.size(), 4u + 13u + 1u);
    EXPECT_EQ(rows[0]["dcname"], "dc1");
    EXPECT_EQ(rows[0]["dc_caption"], "Order {custname}");
    EXPECT_EQ(rows[1]["fld_name"], "branch");
    EXPECT_EQ(rows[1]["sno"], "1");
    EXPECT_EQ(rows[1]["fld_value"], "North,South");
    EXPECT_EQ(rows[1]["data_type"], "s");
    EXPECT_EQ(rows[1]["depflds"], "$1,adocno,scustcode,fcustname,gdc2,sitem,d4");
    EXPECT_EQ(rows[1]["parentflds"], "branch~docno,custcode,custname,item");
    EXPECT_EQ(rows[3]["fldsql"],
              "select code from customers\r\nwhere region = {region} and branch = :branch");
    EXPECT_FALSE(rows[2].contains("fld_value"));
    EXPECT_EQ(rows[7]["dcname"], "dc2");
    EXPECT_EQ(rows[7]["asgrid"], "T");
    EXPECT_EQ(rows.back()["wsflds"],
              "true~custcode,custname,discount,amount,total,note~dc2`fgitems~dc1`custcode");
    EXPECT_EQ(rows.back().size(), 1u);
}

TEST(GetDependencies, OrderKeys) {
    struct Case {
        const char* parentFields;  // of the pop grid in DC 2
        const char *keyOfB, *keyOfP;
    };
    const Case cases[] = {
        {"b", "000100010000", "000100010002"},
        {"a,b", "000100010000", "000100010002"},
        {"a", "000100010000", "000100000002"},
        // No parent field: the pop grid sorts at the start of its parent DC instead of failing.
        {"", "000100010000", "000100000002"},
        {"nosuch", "000100010000", "000100000002"},
    };
    for (const Case& c : cases) {
        DependencySession s;
        std::string pop = "<a9 pop=\"t\"/><a19>dc1</a19><a20>" + std::string(c.parentFields) + "</a20>";
        TXMLDocument doc =
            TXMLDocument::FromXML(Form(Dc(1) + Fld("a") + Fld("b") + Dc(2, "", true, pop) + Fld("p", 2)));
        auto d = s.Analyse(doc);
        EXPECT_EQ(d->GetFldOrdKey("a"), "000100000000") << c.parentFields;
        EXPECT_EQ(d->GetFldOrdKey("b"), c.keyOfB) << c.parentFields;
        EXPECT_EQ(d->GetFldOrdKey("p"), c.keyOfP) << c.parentFields;
        EXPECT_EQ(d->Model().GetField("p")->DepOrdNo, std::stold(c.keyOfP)) << c.parentFields;
    }
}

// A field at position 2 in DC 1 with dependents on both sides: Code (SQL, position 1), Amount (expression,
// position 5), Total (expression, position 8 in DC 2) and a fill grid into DC 3.
TEST(GetDependencies, OrderedDependentsTextPutsLaterDependentsFirst) {
    DependencySession s;
    const std::string fg =
        "<fg3 cat=\"fillgrid\"><a1>fg3</a1><a5 plist=\"Rate,x0\"><l>select x from t where r = :Rate</l></a5><a6>dc3</a6>"
        "<a7><y>x</y></a7><a14>True</a14></fg3>";
    TXMLDocument doc = TXMLDocument::FromXML(
        Form(Dc(1) + Fld("x0") +
             Fld("Code", 1, "Character", "Select", SelectSql("select c from t where r = {Rate}")) +
             Fld("Rate", 1, "Numeric") + Fld("x3") + Fld("x4") +
             Fld("Amount", 1, "Numeric", "Calculate", "", "Rate * 2") + Fld("x6") + Fld("x7") + Dc(2) +
             Fld("Total", 2, "Numeric", "Calculate", "", "Rate + 1") + Dc(3, "", true) + Fld("y", 3) + fg));
    s.Analyse(doc);
    EXPECT_EQ(Child(doc, "Rate", "a58"), "eAmount,eTotal,gdc3,sCode");
    // The parents of the dependents, and the parameters of the fill grid into DC 3, follow "~".
    EXPECT_EQ(Child(doc, "Rate", "a66"), "Rate~Amount,Total,x0,Code");
}

TEST(GetDependencies, DcCaptionRounds) {
    struct Case {
        const char* caption;
        const char* named;  // the fields whose dclist holds the DC
    };
    const Case cases[] = {
        {"Order {a}", "a"},         {"{a}{b}", "a,b"}, {"x{a}{b}{c}", "a,b,c"},
        {"{a}{b}{c}{d}", "a,b,c"},  // the fourth round finds the text shorter than its number
        {"{a} {nosuch} {b*}", "a"}, {"}a{b}", ""},     {"{ a }", ""},
        {"no names", ""},
    };
    for (const Case& c : cases) {
        DependencySession s;
        TXMLDocument doc =
            TXMLDocument::FromXML(Form(Dc(1, c.caption) + Fld("a") + Fld("b") + Fld("c") + Fld("d")));
        auto d = s.Analyse(doc);
        std::string named;
        for (const auto& r : d->FldsList())
            if (r->dclist == "1") named += (named.empty() ? "" : ",") + r->FldName;
        EXPECT_EQ(named, c.named) << c.caption;
    }
}

TEST(GetDependencies, InvalidSqlAndFieldNamesFailBeforeAnythingIsWritten) {
    struct Case {
        std::string sql, message;
    };
    const Case cases[] = {
        {"select c from t where a = {a", "Invalid SQL"},
        {"select c from t where a = {nosuch}", "Invalid FieldName nosuch"},
        {"select c from t where a in (:nosuch)", "Invalid FieldName nosuch"},
        {"select c from t where a = {a} and b = {b*} and {dynamicfilter1}", ""},
        {"select c from t where r = {region} and u = {username}", ""},
    };
    for (const Case& c : cases) {
        DependencySession s;
        TXMLDocument doc = TXMLDocument::FromXML(
            Form(Dc(1) + Fld("a") + Fld("b") + Fld("s", 1, "Character", "Select", SelectSql(c.sql))));
        const std::string before = doc.Xml();
        TGetDependencies d(s.provider.get(), "ord", doc);
        if (c.message.empty()) {
            EXPECT_NO_THROW(d.GetDependencies()) << c.sql;
            continue;
        }
        try {
            d.GetDependencies();
            ADD_FAILURE() << c.sql;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.sql;
        }
        EXPECT_EQ(doc.Xml(), before) << c.sql;
    }
}

TEST(GetDependencies, BraceNamesStarsAndDynamicFilters) {
    DependencySession s;
    TXMLDocument doc =
        TXMLDocument::FromXML(Form(Dc(1) + Fld("a") + Fld("b") +
                                   Fld("s", 1, "Character", "Select",
                                       SelectSql("select c from t where a = {a} and b in (:b) and x = {b*} "
                                                 "and {dynamicfilter_s} and y = :a"))));
    auto d = s.Analyse(doc);
    EXPECT_EQ(Record(*d, "s").DPList, "a,b");
    EXPECT_EQ(Record(*d, "a").Slist, "s");
    EXPECT_EQ(Record(*d, "b").Slist, "s");
}

TEST(GetDependencies, SelfReferenceAndMutualExpressions) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(Form(Dc(1) + Fld("n", 1, "Numeric", "Calculate", "", "n + 1") +
                                                  Fld("a", 1, "Numeric", "Calculate", "", "b + 1") +
                                                  Fld("b", 1, "Numeric", "Calculate", "", "a + 1")));
    auto d = s.Analyse(doc);
    EXPECT_EQ(Record(*d, "n").PList, "");
    EXPECT_EQ(Record(*d, "n").Elist, "");
    EXPECT_EQ(Record(*d, "a").Elist, "b,a");
    EXPECT_EQ(Record(*d, "b").Elist, "a,b");
    EXPECT_EQ(Record(*d, "a").PList, "b");
    EXPECT_EQ(Record(*d, "b").PList, "a,b");  // analysed second: it holds itself
}

// A field whose expression names a field analysed earlier through SQL: the chain crosses kinds.
TEST(GetDependencies, ChainAcrossKindsAnalysedOutOfOrder) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(
        Form(Dc(1) + Fld("y", 1, "Character", "Calculate", "", "x") + Fld("A") +
             Fld("x", 1, "Character", "Select", SelectSql("select c from t where a = :A"))));
    auto d = s.Analyse(doc);
    EXPECT_EQ(Record(*d, "A").Slist, "x");
    EXPECT_EQ(Record(*d, "A").Elist, "y");
    EXPECT_EQ(Record(*d, "y").PList, "x");  // x came later: its own parents are not known yet
}

// A pop grid enters the form-load fill grids when a form-load fill grid fills its DC; "dc1" is looked for
// as a whole item, so a fill grid into DC 12 does not count for DC 1.
TEST(GetDependencies, FormLoadPopDcsAreWholeItems) {
    for (int target : {1, 12}) {
        DependencySession s;
        std::string body =
            Dc(1, "", true,
               "<a9 pop=\"t\"/><a19>dc2</a19><a20>k</a20><a24 auto=\"t\"><l>select p from t where "
               "k = :k</l></a24>") +
            Fld("p", 1);
        for (int n = 2; n <= 12; ++n)
            body += Dc(n) + Fld("k" + std::string(n == 2 ? "" : std::to_string(n)), n);
        body += "<fg cat=\"fillgrid\"><a1>fg</a1><a6>dc" + std::to_string(target) +
                "</a6><a7><p>x</p></a7><a9>True</a9></fg>";
        TXMLDocument doc = TXMLDocument::FromXML(Form(body));
        auto d = s.Analyse(doc);
        EXPECT_EQ(d->FormLoadPopDcs(), ",dc" + std::to_string(target));
        EXPECT_EQ(d->FormLoadFgs(), target == 1 ? ",dc1`fg,dc1`dc1" : ",dc12`fg") << target;
        EXPECT_EQ(Record(*d, "k").Sflist, "1");
    }
}

TEST(GetDependencies, WebServiceTextOfAFormWithoutFormLoadItems) {
    struct Case {
        std::string actions, wsflds;
    };
    const Case cases[] = {
        {"", "false~~~"},
        {"<actions><a1 apply=\"On Save\"/><a2 apply=\"On Form Load\"/></actions>", "true~~~"},
        {"<actions><a1 apply=\"On Data Load\"/></actions>", "true~~~"},
    };
    for (const Case& c : cases) {
        DependencySession s;
        TXMLDocument doc = TXMLDocument::FromXML(Form(Dc(1) + Fld("a") + c.actions));
        s.Analyse(doc);
        EXPECT_EQ(Attr(doc, "ord", "wsflds"), c.wsflds) << c.actions;
        EXPECT_EQ(Attr(doc, "ord", "nonsaveflds"), "<none>");
        // Neither dependents nor parents: an empty "a58" and the field's own name in "a66".
        EXPECT_EQ(Child(doc, "a", "a58"), "");
        EXPECT_EQ(Child(doc, "a", "a66"), "a");
    }
}

// In a service session the model reads each field's parents from its "a66"; parents without a form-load
// value join the form-load fields in "wsflds", and a parent that becomes a form-load field only later is
// named twice. An image field is a web-service field and is never saved.
TEST(GetDependencies, ServiceSessionParentsWithoutFormLoadValue) {
    DependencySession s;
    s.gf().IsService = true;
    TXMLDocument doc = TXMLDocument::FromXML(
        Form(Dc(1) + Fld("p") +
             "<x cat=\"field\"><a1>x</a1><a2>x</a2><a3>Character</a3><a4>1</a4><a5>0</a5><a6>Accept</a6><a7/>"
             "<a12>True</a12><a66>x,p,y</a66></x>" +
             Fld("y", 1, "Numeric", "Calculate", "", "p * 2") + Fld("pic", 1, "Image")));
    auto d = s.Analyse(doc);
    EXPECT_EQ(d->FldsWithoutExp(), ",p,y");
    EXPECT_EQ(Attr(doc, "ord", "wsflds"), "false~y,p,y~~dc1`pic");
    EXPECT_EQ(Attr(doc, "ord", "nonsaveflds"), "pic");
    EXPECT_EQ(Child(doc, "x", "a66"), "x");  // rewritten from the analysis
}

TEST(GetDependencies, ExistingDependencyElementsAreReused) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(
        Form(Dc(1) +
             "<a cat=\"field\"><a1>a</a1><a2>a</a2><a3>Character</a3><a4>1</a4><a5>0</a5><a6>Accept</a6><a7/>"
             "<a58><e>old</e></a58><a66>old</a66><a12>True</a12></a>" +
             Fld("b", 1, "Character", "Calculate", "", "a")));
    s.Analyse(doc);
    const TXMLNode a = doc.DocumentElement().FindNode("a");
    ASSERT_EQ(a.ChildElements().size(), 10u);
    EXPECT_EQ(a.ChildElements()[7].NodeName(), "a58");
    EXPECT_EQ(a.FindNode("a58").Text(), "eb");
    EXPECT_EQ(a.FindNode("a66").Text(), "a~b");
}

TEST(GetDependencies, AFormWithoutFields) {
    DependencySession s;
    TXMLDocument doc = TXMLDocument::FromXML(Form(Dc(1, "{a}")));
    auto d = s.Analyse(doc);
    EXPECT_TRUE(d->FldsList().empty());
    EXPECT_EQ(Attr(doc, "ord", "wsflds"), "false~~~");
}

// Expressions are evaluated only for the names they use: a web API call, a file write and a statement
// that changes data do nothing while the form is analysed.
TEST(GetDependencies, AnalysedExpressionsHaveNoEffects) {
    DependencySession s;
    testhttp::LocalHttpServer peer(
        [](const testhttp::Request&) { return testhttp::Respond(200, "OK", "x"); });
    TempFolder out;
    const std::string file = out / "made.txt";
    std::vector<std::string> statements;
    s.fake->onQuery = [&statements](const std::string& sql,
                                    const db::Params&) -> std::unique_ptr<db::IDbResult> {
        statements.push_back(sql);
        return nullptr;
    };
    const std::string exprs[] = {
        "executeapi({r1},{" + peer.Url("/hook") + "},{svc},{post},{},{},{body},{scr},{},{}) + a",
        "createfile({" + file + "},{text},{}) + a",
        "firesql({q},{update t set c = 1}) + a",
        "bulkexecute({delete from t}) + a",
        "sqlregvar({update t set c = 2},{t}) + a",
        "setsequence({a},{P}) + a",
    };
    std::string body = Dc(1) + Fld("a");
    int i = 0;
    for (const std::string& e : exprs)
        body += Fld("e" + std::to_string(++i), 1, "Character", "Calculate", "", e);
    TXMLDocument doc = TXMLDocument::FromXML(Form(body));
    auto d = s.Analyse(doc);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_FALSE(FileExists(file));
    for (const std::string& sql : statements) ADD_FAILURE() << "statement reached the database: " << sql;
    // The names are still collected.
    EXPECT_EQ(Record(*d, "a").Elist, "e1,e2,e3,e4,e5,e6");
}
