// The list view document as the list view builder makes it, without a server: button sets, the heading's
// font, the record-id and workflow-status columns, the column reset and the hyperlinks. Whole documents are
// compared with the goldens in tests/fixtures/listview (QO_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "definitions/uListView.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

namespace {

using platform::TXMLDocument;
using platform::TXMLNode;

// The update switch is tested for presence only, so QO_UPDATE_GOLDEN=0 rewrites the files as well.
// An updating run returns before any comparison and so cannot fail on a changed document; a second
// run without the variable is what checks it.
void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(QO_SOURCE_DIR) + "/tests/fixtures/listview/" + name;
    if (std::getenv("QO_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // A golden that cannot be opened reads as an empty string, so the comparison fails and prints
    // the path instead of passing unnoticed. Binary mode on both sides keeps line ends byte for
    // byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(actual, golden.str()) << "golden " << path;
}

// A form definition with the buttons of a full toolbar, a heading font, workflow, hyperlinks and tasks.
const char* const kFullForm =
    "<root pform=\"yes\" wflow=\"T\">"
    "<comps cat=\"comps\"><x__headtext t=\"lbl\" font=\"Verdana,14,tfff\"/>"
    "<btn1 hint=\"New\" task=\"new\"/><btn2 hint=\"Remove\" task=\"remove\"/>"
    "<btn3 hint=\"Save\" task=\"print\"/><btn4 hint=\"preview\" task=\"x\"/><btn5 hint=\"x\" task=\"TASKS\"/>"
    "</comps>"
    "<dtasks cat=\"dtasks\">approve,reject</dtasks>"
    "<hyperlinks cat=\"hyperlinks\"><hl1 source=\"dc1custname\" sname=\"tcust\"/>"
    "<hl2 source=\"\" sname=\"tnone\"/></hyperlinks>"
    "<custname cat=\"field\"/><amount cat=\"field\"/></root>";

// A form definition without any of the buttons the list view mirrors, and without a heading font.
const char* const kBareForm =
    "<root pform=\"yes\"><comps cat=\"comps\"><x__headtext font=\"\"/><btn1 hint=\"Save\" task=\"save\"/>"
    "</comps><custname cat=\"field\"/></root>";

// lv.flist points at the fields member next to it, so a Built has to stay where Build filled it: a
// copy's list view would still point at the first object's list. Declaring fields before lv also
// lets the list outlive the list view.
struct Built {
    TXMLDocument form;
    platform::TStringList fields;
    TListView lv;
};

// The calling order of the form's list view upkeep, up to the column reset and the record-id columns.
void Build(Built& b, const char* form, bool forListView = true) {
    // The flag, the names, the empty target document and the clone of the form are all in place
    // before Init runs; the column and query properties come after it.
    b.form = TXMLDocument::FromXML(form);
    b.lv.ForListView = forListView;
    b.lv.name = "sinv";
    b.lv.uname = "all";
    b.lv.caption = "Sales Invoice";
    b.lv.xml = TXMLDocument::FromXML("<root></root>");
    b.lv.orgNode = b.form.DocumentElement().CloneNode(true);
    b.lv.Init();
    b.lv.ptable = "sinvhdr";
    b.lv.ViewDefaultProperties(b.lv.ptable);
    b.lv.ViewDefaultColProperties("custname", "Customer", "Character", "80", "0", "sinvhdr", "False",
                                  "False");
    b.lv.ViewDefaultColProperties("amount", "Amount", "Numeric", "80", "2", "sinvhdr", "True", "True");
    b.lv.source = "custname";
    // Both form fields stand before the "where" and are also added to the field list below.
    // ColumnsReset needs both conditions to keep a column, so custname and amount survive it.
    const std::string sql =
        "select a1.sinvhdrid recordid, a1.custname, a1.amount from sinvhdr a1 where a1.cancel = 'F'";
    b.lv.ViewDefaultSqlProperties(sql);
    b.fields.Add("custname");
    b.fields.Add("amount");
    b.lv.flist = &b.fields;
    // The reset works from flist, so the list is filled and attached first. The record-id step
    // follows the reset because recordid is only an alias in the query and is not in the field
    // list.
    b.lv.ColumnsReset(sql);
    b.lv.RecordidCol();
}

TEST(ListView, FullToolbarFormGivesEveryButtonTheHeadingFontAndTheWorkflowColumn) {
    Built b;
    Build(b, kFullForm);
    ExpectGolden("full.xml", b.lv.GetXML().Xml());
}

TEST(ListView, BareFormGetsTheAlwaysButtonsAndTheDefaultHeadingFont) {
    Built b;
    Build(b, kBareForm);
    ExpectGolden("bare.xml", b.lv.GetXML().Xml());
}

// The form is the one of the bare test and only ForListView differs, so a difference between the
// two goldens comes from that flag alone.
TEST(ListView, PlainIviewButtonSet) {
    Built b;
    Build(b, kBareForm, false);
    ExpectGolden("iview-buttons.xml", b.lv.GetXML().Xml());
}

TEST(ListView, ColumnPropertiesKeepTheFirstWidthAndHideOnlyOnExactTrue) {
    TListView lv;
    lv.xml = TXMLDocument::FromXML("<root></root>");
    lv.uname = "user1";  // a user's definition: no comps, no dtasks
    lv.Init();
    // The second call for qty finds the column present: the width stays 60, not 90, and three
    // calls leave two children. The last two arguments end up in a10 and a21. For qty, "True" sets
    // a10 while lower-case "true" does not set a21. For name, a10 stays "False" despite "True",
    // because the column is not numeric, and a21 becomes "True".
    lv.ViewDefaultColProperties("qty", "Qty", "Numeric", "60", "0", "t", "True", "true");
    lv.ViewDefaultColProperties("qty", "Qty", "Numeric", "90", "0", "t", "True", "true");
    lv.ViewDefaultColProperties("name", "Name", "Character", "80", "0", "t", "True", "True");
    const TXMLNode root = lv.xml.DocumentElement();
    EXPECT_EQ(root.ChildElements().size(), 2u);
    const TXMLNode qty = root.FindNode("qty");
    EXPECT_EQ(qty.FindNode("a17").Text(), "60");
    EXPECT_EQ(qty.FindNode("a4").Text(), "n");
    EXPECT_EQ(qty.FindNode("a10").Text(), "True");
    EXPECT_EQ(qty.FindNode("a14").Text(), "Right");
    EXPECT_EQ(qty.FindNode("a21").Text(), "False") << "ahide \"true\" leaves the template default";
    const TXMLNode name = root.FindNode("name");
    EXPECT_EQ(name.FindNode("a4").Text(), "c");
    EXPECT_EQ(name.FindNode("a14").Text(), "Left") << "alignment stays the template's for text";
    EXPECT_EQ(name.FindNode("a10").Text(), "False");
    EXPECT_EQ(name.FindNode("a21").Text(), "True");
}

TEST(ListView, ColumnsResetByListAndByTheQueryBeforeWhere) {
    TListView lv;
    lv.xml = TXMLDocument::FromXML("<root></root>");
    lv.uname = "user1";
    lv.Init();
    for (const char* c : {"a", "b", "c", "d"})
        lv.ViewDefaultColProperties(c, c, "Character", "80", "", "", "", "");
    platform::TStringList fl;
    fl.Add("b");
    fl.Add("c");
    fl.Add("d");
    lv.flist = &fl;
    // b only after the first "where", d not at all; a is not listed.
    lv.ColumnsReset("select x.c from t x where x.b = 1");
    // Joining the names of the remaining nodes lets one comparison check which columns are left,
    // how many, and in what order.
    std::string left;
    for (const TXMLNode& n : lv.xml.DocumentElement().ChildElements()) left += n.NodeName();
    EXPECT_EQ(left, "c");
    platform::TStringList none;
    // The query still names c, but an empty list keeps nothing: being selected is not enough
    // without being listed.
    lv.flist = &none;
    lv.ColumnsReset("select c from t");
    EXPECT_TRUE(lv.xml.DocumentElement().ChildElements().empty());
}

// No orgNode is set here, so there is no form to take a new link source from. The old selfhyp
// element must come through with both attributes, while its sibling without a source is dropped.
// The check is on serialized text, so it also depends on sname being written before source.
TEST(ListView, HyperlinkRefreshWithoutSourceKeepsTheOldSelfLink) {
    TListView lv;
    lv.xml = TXMLDocument::FromXML(
        "<root><hyperlinks cat=\"hyperlinks\"><selfhyp sname=\"told\" source=\"old\"/><stale/></hyperlinks>"
        "</root>");
    lv.uname = "user1";
    lv.Init();
    const std::string xml = lv.GetXML().Xml();
    EXPECT_NE(xml.find("<selfhyp sname=\"told\" source=\"old\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("stale"), std::string::npos) << xml;
}

TEST(ListView, RemovedFieldLeavesAUsersQueryOnlyAsAWholeColumn) {
    struct Case {
        const char *query, *field, *expected;
    };
    // The cases pin the edges of the match. Removing cust must leave customer and custno alone,
    // even when customer comes first in the list. A last column takes the comma before it along,
    // so "a1.x, a1.cust" becomes "a1.x", with or without a "from" after it. A name used only in
    // the "where" changes nothing, and an empty query stays empty.
    const Case cases[] = {
        {"select a1.id recordid, a1.cust, a1.amount from t a1", "cust",
         "select a1.id recordid, a1.amount from t a1"},
        {"select a1.id recordid, a1.customer, a1.cust from t a1", "cust",
         "select a1.id recordid, a1.customer from t a1"},
        {"select a1.id recordid, a1.customer from t a1", "cust",
         "select a1.id recordid, a1.customer from t a1"},
        {"select a1.custno from t a1 where a1.cust = 1", "cust",
         "select a1.custno from t a1 where a1.cust = 1"},
        {"select a1.x, a1.cust", "cust", "select a1.x"},
        {"", "cust", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveColumnFromQuery(c.query, c.field), c.expected) << c.query;
}

}  // namespace
