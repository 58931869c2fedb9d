// The iview definition model and the two property templates.
#include "models/uPropsXML.h"
#include "models/uViewDef.h"
#include "models/uiViewXML.h"
#include "tests/models/ModelTestSupport.h"

namespace {

using namespace modeltest;
using platform::TXMLDocument;
using platform::TXMLNode;
using viewdef::TViewDef;

// Sets the evaluator factory for one test; the last evaluator made is kept for inspection.
struct Factory {
    // The lambda keeps `this` and reads `refuse` when it is called, so a test may set `refuse`
    // after building the Factory but must do so before it constructs the TViewDef.
    Factory() {
        DefinitionServices().NewTransactionEvaluator = [this](TQoProvider&) {
            auto e = std::make_unique<RecordingEvaluator>();
            e->refuse = refuse;
            last = e.get();
            return e;
        };
    }
    // Without this reset the service would keep a lambda whose captured `this` is gone, and the
    // next test to build a view would call it.
    ~Factory() { DefinitionServices().NewTransactionEvaluator = nullptr; }
    // Does not own the evaluator: the unique_ptr handed out by the lambda does. Follow it while
    // that owner is alive; it stays null until the factory has been called.
    RecordingEvaluator* last = nullptr;
    std::string refuse;
};

TEST(ViewDef, LoadsQueriesColumnsParametersSubtotalsAndButtons) {
    ModelSession s;
    Factory f;
    // The fixture has a header, and its name and caption replace the "given" arguments; the
    // purpose argument is kept.
    TViewDef v(*s.provider, "given", "Given caption", "import", Doc(Fixture("stock.ivw.xml")));
    EXPECT_EQ(v.rPurpose, "import");
    // Header
    EXPECT_EQ(v.Name, "stock");
    EXPECT_EQ(v.Caption, "Stock list");
    EXPECT_EQ(v.TransId, "");  // no a37: the header empties it
    EXPECT_EQ(v.TrailingSpace, 0);
    EXPECT_EQ(v.LinesPerPage, 60);
    EXPECT_EQ(v.Factor, 1);
    EXPECT_EQ(v.FixedRows, 1);
    EXPECT_FALSE(v.PrintPageTotal);  // "true" in lower case
    EXPECT_TRUE(v.GrandTotal);
    EXPECT_EQ(v.Font, "[Tahoma,9,clBlack,,True,False,False,False]");
    EXPECT_EQ(v.OptionType, "Report");
    EXPECT_EQ(v.OddColor, "$00EEF1F2");
    EXPECT_EQ(v.OpenForm, "A4");
    EXPECT_EQ(v.ReportHeading2, "Heading two");
    EXPECT_EQ(v.Orientation, "Landscape");
    EXPECT_EQ(v.Left, "10");
    EXPECT_EQ(v.Bottom, "12");
    EXPECT_TRUE(v.ShowGraph);
    EXPECT_FALSE(v.DetailsInFooter);
    // Queries
    ASSERT_EQ(v.sqls.size(), 3u);
    EXPECT_EQ(v.sqls[0]->QueryName, "q1");
    // Each line of the query ends in CR LF, the last one included, and the blank line in the
    // middle survives. The second query's text carries no line end at all.
    EXPECT_EQ(v.sqls[0]->SqlText, "select item, qty\r\n\r\nfrom stock\r\n");
    EXPECT_EQ(v.sqls[0]->SQLType, "ReportSQL");
    EXPECT_EQ(v.sqls[0]->PrimaryField, "item");
    EXPECT_EQ(v.sqls[1]->SqlText, "select 1");
    EXPECT_EQ(v.sqls[2]->SqlText, "ab");  // elements but no l0: the text of a2
    // After a load `sql` points at the last entry of `sqls`, here index 2 of three, so it is no
    // separate object.
    EXPECT_EQ(v.sql, v.sqls[2].get());
    // Columns of both kinds, numbered together in document order
    ASSERT_EQ(v.cols.size(), 3u);
    const viewdef::TColData& item = *v.cols[0];
    // Column numbers start at 1 while `cols` is indexed from 0: cols[0] has number 1 and cols[2]
    // has number 3.
    EXPECT_EQ(item.columnno, 1);
    EXPECT_EQ(item.QuerySQLName, "q1");
    EXPECT_EQ(item.datatype, "c");
    EXPECT_EQ(item.ColumnHeading, "Item");
    EXPECT_EQ(item.width, 120);
    EXPECT_EQ(item.decimals, 0);
    EXPECT_TRUE(item.RunningTotal);  // "TRUE": columns read any case
    // The stored string keeps its leading "~", which does not disturb the split: name Arial, size
    // 8, colour clBlack, an empty part, then four flags. The second and fourth flags are True,
    // which agrees with italic and strike being set and bold and underline not.
    EXPECT_EQ(item.font, "~[Arial,8,clBlack,,False,True,False,True]");
    EXPECT_EQ(item.fontname, "Arial");
    EXPECT_EQ(item.fontsize, 8);
    EXPECT_EQ(item.fontcolor, "clBlack");
    EXPECT_TRUE(item.fontitalic && item.fontstrike);
    EXPECT_FALSE(item.fontbold || item.fontunderline);
    // -1 marks a column without an expression. It cannot be 0, because 0 is a valid index into the
    // prepared expressions.
    EXPECT_EQ(item.exprid, -1);
    EXPECT_EQ(item.Expr, "");
    EXPECT_EQ(item.QIndex, -1);
    EXPECT_EQ(item.groupno, 0);
    const viewdef::TColData& amount = *v.cols[2];
    EXPECT_EQ(amount.columnno, 3);
    EXPECT_EQ(amount.QuerySQLName, "");  // cat column
    EXPECT_EQ(amount.datatype, "n");
    EXPECT_EQ(amount.Expr, "qty*rate");
    EXPECT_EQ(amount.DisplayExpr, "amount>0");
    // An empty `font` string does not mean empty font parts: name, size and bold still hold values
    // here, so read the parts and do not derive them from `font`.
    EXPECT_EQ(amount.font, "");
    EXPECT_EQ(amount.fontname, "Arial");
    EXPECT_EQ(amount.fontsize, 10);
    EXPECT_TRUE(amount.fontbold);
    EXPECT_EQ(amount.groupno, 2);
    // One action name is expected in both members.
    EXPECT_EQ(amount.dblclick, "open");
    EXPECT_EQ(amount.actname, "open");
    EXPECT_EQ(amount.alignment, "Right");
    EXPECT_TRUE(amount.colseperator && amount.displaytotal && amount.applycomma);
    EXPECT_EQ(v.cols[1]->fontsize, 8);  // empty font
    // Parameters
    ASSERT_EQ(v.params.size(), 2u);
    EXPECT_EQ(v.params[0]->Name, "fromdate");
    EXPECT_EQ(v.params[0]->Datatype, "Date/Time");
    EXPECT_EQ(v.params[0]->Decimals, 0);
    EXPECT_EQ(v.params[0]->Expression, "date()");
    EXPECT_EQ(v.params[0]->SourceField, "date()");
    EXPECT_TRUE(v.params[0]->SaveValue);
    EXPECT_EQ(v.params[0]->ModeOfEntry, "accept");
    // `Deps` is a node that tests false when there is nothing to refer to, so check it before
    // asking for its name, as the ASSERT below does.
    EXPECT_FALSE(v.params[0]->Deps);  // empty a15
    ASSERT_TRUE(v.params[1]->Deps);
    EXPECT_EQ(v.params[1]->Deps.NodeName(), "a15");
    EXPECT_EQ(v.params[1]->Decimals, 2);
    // Subtotals and buttons
    ASSERT_EQ(v.subtotals.size(), 1u);
    EXPECT_EQ(v.subtotals[0]->BlockedColumn, "item");
    // This member is text, unlike the flags after it, so the word "True" is compared as a string.
    EXPECT_EQ(v.subtotals[0]->CaptionColumn, "True");
    EXPECT_TRUE(v.subtotals[0]->LineSeperator);
    EXPECT_TRUE(v.subtotals[0]->TotalOnTop);
    EXPECT_FALSE(v.subtotals[0]->Advanced);
    EXPECT_EQ(v.subtotals[0]->TotalOrder, "1");
    ASSERT_EQ(v.buttons.size(), 1u);
    EXPECT_EQ(v.buttons[0]->Caption, "");  // a0 is not read
    EXPECT_EQ(v.buttons[0]->Details, "print");
    EXPECT_TRUE(v.buttons[0]->OptionType);
}

// Pins the layout of the variable table. Three columns of 13 variables make 39, and the block of
// the column at index i starts at 13 * i: 0, 13 and 26. Adding or dropping a variable per column
// moves every later block and each VIndex with it.
TEST(ViewDef, RegistersThirteenVariablesPerColumn) {
    ModelSession s;
    Factory f;
    TViewDef v(*s.provider, "", "", "", Doc(Fixture("stock.ivw.xml")));
    // Stops the test here if the factory was not called, since the lines below go through the
    // pointer.
    ASSERT_TRUE(f.last);
    ASSERT_EQ(f.last->vars.size(), 39u);
    // The order matters as much as the names: the plain variable, the group one, the running
    // total, then the ten numbered totals.
    const std::vector<std::string> expected = {
        "amount",     "groupamount", "totamount",  "tot1amount", "tot2amount", "tot3amount", "tot4amount",
        "tot5amount", "tot6amount",  "tot7amount", "tot8amount", "tot9amount", "tot10amount"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.last->vars[26 + i].name, expected[i]);
        EXPECT_EQ(f.last->vars[26 + i].type, "n");
    }
    // VIndex is the position of the column's first variable, so the others are reached by adding 1
    // to 12 to it.
    EXPECT_EQ(v.cols[2]->VIndex, 26);
    // The column without a data type registers character variables.
    EXPECT_EQ(v.cols[1]->datatype, "");
    EXPECT_EQ(f.last->vars[13].type, "c");
    // The display expression is prepared before the value expression of the same column. The two
    // ids checked below are positions in this list, hence 0 for "amount>0" and 1 for "qty*rate".
    EXPECT_EQ(f.last->prepared, (std::vector<std::string>{"amount>0", "qty*rate"}));
    EXPECT_EQ(v.cols[2]->displayexprn, 0);
    EXPECT_EQ(v.cols[2]->exprid, 1);
}

TEST(ViewDef, EmptyDocumentAndSkippedKinds) {
    ModelSession s;
    Factory f;
    TViewDef empty(*s.provider, "n", "c", "", Doc("<root/>"));
    EXPECT_TRUE(empty.sqls.empty() && empty.cols.empty() && empty.params.empty() && empty.subtotals.empty() &&
                empty.buttons.empty());
    // The first argument lands in TransId and stays there, as this document has no header to empty
    // it.
    EXPECT_EQ(empty.TransId, "n");
    EXPECT_EQ(empty.Caption, "c");
    // Factor is 0 without a header, against 1 for the fixture above.
    EXPECT_EQ(empty.Factor, 0);
    // Three elements that must be passed over: the h with cat "IView" leaves Name empty instead of
    // "x", and neither the c without a cat attribute nor the x element adds a column.
    TViewDef skipped(*s.provider, "n", "c", "",
                     Doc("<root><h cat=\"IView\"><a0>x</a0></h><c><a2>y</a2></c><x cat=\"comps\"/></root>"));
    EXPECT_EQ(skipped.Name, "");
    EXPECT_TRUE(skipped.cols.empty());
}

TEST(ViewDef, ColumnsThatBreakAnIntegerRuleFailTheLoad) {
    // The first four entries put text where a number is expected: in a5, in a17, in a61 and in the
    // size part of the font. The last leaves a5 out, so a missing number fails the load just as a
    // bad one does.
    const std::vector<std::string> columns = {
        "<a5>x</a5><a17>1</a17>", "<a5>0</a5><a17>wide</a17>", "<a5>0</a5><a17>1</a17><a61>g</a61>",
        "<a5>0</a5><a17>1</a17><a9>[Arial,big,clBlack]</a9>", "<a17>1</a17>"};
    for (const std::string& c : columns) {
        // Adds the fragment to any failure message, which otherwise would not tell which of the
        // five columns was loading.
        SCOPED_TRACE(c);
        ModelSession s;
        Factory f;
        EXPECT_THROW(TViewDef(*s.provider, "", "", "",
                              Doc("<root><c cat=\"column\"><a2>c</a2><a4>Numeric</a4>" + c + "</c></root>")),
                     platform::EConvertError);
    }
}

TEST(ViewDef, ARefusedColumnExpressionFailsTheLoad) {
    ModelSession s;
    Factory f;
    // Set before the view is built, because the evaluator receives its copy of this text on
    // creation. The fixture's third column holds this expression.
    f.refuse = "qty*rate";
    EXPECT_THROW(TViewDef(*s.provider, "", "", "", Doc(Fixture("stock.ivw.xml"))), platform::Exception);
}

TEST(ViewDef, WithoutAnEvaluatorFactoryTheModelIsRefused) {
    ModelSession s;
    // Set explicitly rather than relying on an earlier Factory having cleared it, so the test does
    // not depend on the order of execution.
    DefinitionServices().NewTransactionEvaluator = nullptr;
    // A try block is used instead of EXPECT_THROW because the message is checked as well as the
    // type.
    try {
        TViewDef v(*s.provider, "", "", "", Doc("<root/>"));
        ADD_FAILURE() << "built";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("no formula evaluator"), std::string::npos) << e.what();
    }
}

TEST(ViewDef, FontCharSetTakesHeadingsFromTheCaptionDataset) {
    ModelSession s;
    Factory f;
    // The blanks around the number are deliberate input: the caption dataset must still be
    // created.
    s.gf().AppFontCharSet = " 178 ";
    TViewDef v(*s.provider, "", "", "", Doc(Fixture("stock.ivw.xml")));
    ASSERT_TRUE(v.fontCDS);
    EXPECT_TRUE(v.fontCDS->buffered());
    // The same fixture gives the first column the heading "Item" when no character set is set, so
    // an empty heading shows that the definition's own text was not used.
    for (const auto& c : v.cols) EXPECT_EQ(c->ColumnHeading, "");
}

// ---------------------------------------------------------------------------------------------------
// Property templates

// Compares two templates element by element: names, attributes in order, texts.
void ExpectSameTemplate(const TXMLNode& got, const TXMLNode& want, const std::string& where) {
    SCOPED_TRACE(where);
    // A failed ASSERT leaves this call alone; the caller goes on with the next sibling, so one run
    // can report several differences.
    ASSERT_EQ(got.NodeName(), want.NodeName());
    EXPECT_EQ(got.Attributes(), want.Attributes());
    const std::vector<TXMLNode> g = got.ChildElements(), w = want.ChildElements();
    // The loop below indexes both lists with one counter, so unequal sizes must stop the
    // comparison here.
    ASSERT_EQ(g.size(), w.size());
    // Text is compared on leaves, because the inner text of a parent would repeat each difference
    // found beneath it.
    if (w.empty()) {
        EXPECT_EQ(got.InnerText(), want.InnerText());
        return;
    }
    // The path grows with the depth, for example "root/tstruct/a1", and is shown with a failure.
    for (size_t i = 0; i < w.size(); ++i) ExpectSameTemplate(g[i], w[i], where + "/" + w[i].NodeName());
}

// Counts the grandchildren of the root, that is the codes summed over all sections.
int Codes(const TXMLDocument& d) {
    int n = 0;
    for (const TXMLNode& k : d.DocumentElement().ChildElements())
        n += static_cast<int>(k.ChildElements().size());
    return n;
}

TEST(PropertyTemplates, FormTemplateEqualsItsGoldenFile) {
    // Declared outside the block so that the builder is destroyed first: the document must stay
    // usable without it.
    TXMLDocument built;
    {
        TPropsXML p;
        built = p.ConstructXML();
    }
    const TXMLDocument golden = Doc(Fixture("form_property_template.xml"));
    ExpectSameTemplate(built.DocumentElement(), golden.DocumentElement(), "root");
    EXPECT_EQ(Codes(built), 141);
    const TXMLNode root = built.DocumentElement();
    ASSERT_EQ(root.ChildElements().size(), 6u);
    const TXMLNode field = root.FindNode("field");
    std::string first;
    for (int i = 0; i < 4; ++i) first += field.ChildElements()[static_cast<size_t>(i)].NodeName() + " ";
    // a69 stands between a2 and a3, so codes follow a fixed order of their own and must not be
    // sorted by number.
    EXPECT_EQ(first, "a1 a2 a69 a3 ");
    EXPECT_EQ(root.FindNode("tstruct").FindNode("a9").Attribute("hide"), "t");
    EXPECT_EQ(root.FindNode("tstruct").FindNode("a6").Attribute("hide"), "f");
    EXPECT_EQ(field.FindNode("a67").Attribute("desc"), "!True,False");
    EXPECT_EQ(field.FindNode("a67").InnerText(), "");
    // Entries that contain blanks are quoted inside the attribute, and the "!" stands before the
    // opening quote of the first.
    EXPECT_EQ(root.FindNode("fillgrid").FindNode("a18").Attribute("desc"),
              "!\"Add only when grid is empty\",\"Initialize grid and add\",\"Append rows to grid\"");
}

TEST(PropertyTemplates, IviewTemplateEqualsItsGoldenFile) {
    TiViewXML p;
    const TXMLDocument built = p.ConstructXML();
    const TXMLDocument golden = Doc(Fixture("iview_property_template.xml"));
    ExpectSameTemplate(built.DocumentElement(), golden.DocumentElement(), "root");
    const TXMLNode root = built.DocumentElement();
    std::vector<size_t> counts;
    for (const TXMLNode& k : root.ChildElements()) counts.push_back(k.ChildElements().size());
    // One count per section in document order, so a code moved to another section fails here even
    // though the total of 153 is unchanged.
    EXPECT_EQ(counts, (std::vector<size_t>{67, 4, 27, 26, 15, 9, 5}));
    const std::vector<TXMLNode> header = root.FindNode("iview").ChildElements();
    // Position and code number part ways here: index 18 is a19, but a51 and a52 come next.
    EXPECT_EQ(header[18].NodeName(), "a19");
    EXPECT_EQ(header[19].NodeName(), "a51");
    EXPECT_EQ(header[19].Attribute("cap"), "pagesize");
    EXPECT_EQ(header[20].NodeName(), "a52");
    // Taken by position, not by name, so that the order of the codes is checked too.
    const TXMLNode a12 = root.FindNode("subtotals").ChildElements()[1];
    EXPECT_EQ(a12.NodeName(), "a12");
    EXPECT_EQ(a12.Attribute("cap"), "LineSeperator");
    EXPECT_EQ(a12.InnerText(), "False");
    EXPECT_EQ(root.FindNode("buttons").FindNode("a0").InnerText(), "button1");
}

TEST(PropertyTemplates, EveryCallBuildsAnIndependentDocument) {
    TPropsXML p;
    TXMLDocument a = p.ConstructXML();
    TXMLDocument b = p.ConstructXML();
    // If the two documents shared nodes, this text would show up in `b`.
    a.DocumentElement().FindNode("tstruct").FindNode("a1").SetText("changed");
    EXPECT_EQ(b.DocumentElement().FindNode("tstruct").FindNode("a1").InnerText(), "TSt1");
    TiViewXML q1, q2;
    // Compares the serialized text of two separate builders, so a difference in order or
    // formatting would also fail.
    EXPECT_EQ(q1.ConstructXML().Xml(), q2.ConstructXML().Xml());
}

}  // namespace
