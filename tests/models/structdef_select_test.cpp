// The form model's selective loading, its field rules and the dependency readers' edge cases.
#include "models/uStructDef.h"
#include "tests/models/ModelTestSupport.h"

namespace {

using namespace modeltest;
using platform::TXMLDocument;

// Builds one field element as raw markup, so operators inside codes must already be escaped, as in
// b2&gt;0. The codes land before the fixed a9 and a15, and RuleForm depends on that: its own False
// values for amount must be met ahead of the True ones that every field gets here.
std::string F(const std::string& name, int dc, const std::string& codes = "") {
    const std::string n = std::to_string(dc);
    return "<" + name + " cat=\"field\" dcno=\"" + n + "\"><a1>" + name + "</a1>" + codes +
           "<a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15></" +
           name + ">";
}

// The a5 text becomes the DC's table name: DCs 1 to 3 give t1, t2 and t3, which the whole-load
// test reads back from tables. Passing grid as true only changes a6.
std::string Dc(int n, bool grid = false) {
    const std::string s = std::to_string(n);
    return "<dc" + s + " cat=\"dc\"><a3>" + s + "</a3><a5>t" + s + "</a5><a6>" + (grid ? "True" : "False") +
           "</a6></dc" + s + ">";
}

// Positions among the root's children: 0 header, 1 dc1, 2 a1f, 3 a2f, 4 dc2, 5 b1, 6 b2, 7 dc3, 8 c1 ...
// 12 c5, 13 the fill grid of dc3.
std::string Orders() {
    // a2f names b1 as its dependant, b2 carries the only two expressions, and fg3 fills c2 and c4
    // of dc3. Many tests hard-code the resulting positions and counts, so an element added in the
    // middle shifts the expected orders such as 2, 5 and 8.
    return "<root><orders cat=\"tstruct\"><a1>orders</a1><a2>Orders</a2></orders>" + Dc(1) + F("a1f", 1) +
           F("a2f", 1, "<a58><e>b1</e></a58>") + Dc(2) + F("b1", 2) +
           F("b2", 2, "<a13>b1*2</a13><a14>b2&gt;0</a14>") + Dc(3, true) + F("c1", 3) + F("c2", 3) +
           F("c3", 3) + F("c4", 3) + F("c5", 3) +
           "<fg3 cat=\"fillgrid\"><a4>Pick</a4><a6>dc3</a6><a7><c2>x</c2><c4>y</c4></a7></fg3></root>";
}

// Takes the names in the order of flds, so comparing the result checks both which fields were
// loaded and where they were inserted.
std::vector<std::string> Names(const TStructDef& m) {
    std::vector<std::string> out;
    for (const auto& f : m.flds) out.push_back(f->FieldName);
    return out;
}

// Member order matters. The model is built from the session's provider and the document, so both
// are declared before it, and it is destroyed first, while the session whose rules its destructor
// clears still exists.
struct Bound {
    explicit Bound(const std::string& xml = Orders()) : doc(Doc(xml)), m(*s.provider, "orders", doc) {
        // The constructor reads no fields here; CreateSelectedFlds does that later. Setting the
        // evaluator at this point is therefore early enough for expressions to be prepared as the
        // fields arrive.
        m.Parser = &parser;
    }
    ModelSession s;
    RecordingEvaluator parser;
    TXMLDocument doc;
    TStructDef m;
};

TEST(StructDefSelect, EmptyActionLoadsEveryDcWithItsFirstField) {
    Bound b;
    b.m.CreateSelectedFlds("", "orders", "", "", "", "");
    EXPECT_EQ(b.m.Transid, "orders");
    ASSERT_EQ(b.m.frames.size(), 3u);
    // One field per DC, the first in document order. a2f, b2 and c2 to c5 stay unread until
    // something asks for them.
    EXPECT_EQ(Names(b.m), (std::vector<std::string>{"a1f", "b1", "c1"}));
    EXPECT_EQ(b.m.CreatedDcs->Text(), "1\r\n2\r\n3\r\n");
    EXPECT_EQ(b.m.CeatedFlds->Text(), "a1f\r\nb1\r\nc1\r\n");
    // These are positions among the root's children, not indexes into flds: a1f is child 2, b1
    // child 5 and c1 child 8.
    EXPECT_EQ(b.m.FldCreaedOrder->Text(), "2\r\n5\r\n8\r\n");
    EXPECT_TRUE(b.m.quickload);
    EXPECT_FALSE(b.m.GetDependants);
    EXPECT_EQ(b.m.tables, ",t1,t2,t3");  // only a whole load removes the leading comma
    ASSERT_EQ(b.parser.vars.size(), 3u);
    EXPECT_EQ(b.parser.vars[0].name, "a1f");
    EXPECT_EQ(b.parser.vars[0].type, "c");
    // Every DC's fields start where the previous DC's end.
    EXPECT_EQ(b.m.frames[1]->StartIndex, 1);
    EXPECT_EQ(b.m.frames[2]->StartIndex, 2);
}

TEST(StructDefSelect, FieldsArriveInAnyOrderAndStayInDocumentOrder) {
    Bound b;
    // The list is out of order and names c4 twice. The first field of each DC is loaded as well,
    // which is why a1f, b1 and c1 appear in the result without being asked for.
    b.m.CreateSelectedFlds("fload", "orders", "c4,a2f,c4,b2", "", "", "");
    EXPECT_TRUE(b.m.ForDep);
    EXPECT_TRUE(b.m.GetPList);
    EXPECT_EQ(Names(b.m), (std::vector<std::string>{"a1f", "a2f", "b1", "b2", "c1", "c4"}));
    // The comparison is strict, so it would also catch c4 being added twice, since both copies
    // would carry the same order number.
    for (size_t i = 0; i + 1 < b.m.flds.size(); ++i)
        EXPECT_LT(b.m.flds[i]->orderno, b.m.flds[i + 1]->orderno);
    // CeatedFlds and FldCreaedOrder run parallel to flds. An insertion into the middle of one must
    // happen at the same index in the other two.
    for (int i = 0; i < b.m.CeatedFlds->Count(); ++i) {
        EXPECT_EQ((*b.m.CeatedFlds)[i], b.m.flds[static_cast<size_t>(i)]->FieldName);
        EXPECT_EQ((*b.m.FldCreaedOrder)[i], std::to_string(b.m.flds[static_cast<size_t>(i)]->orderno));
    }
    // b2's expressions were prepared in the model's evaluator.
    const pFld b2 = b.m.GetField("b2");
    // Exprn and ValExprn are positions in the evaluator's list of prepared expressions, so they
    // mean something only together with that evaluator.
    EXPECT_EQ(b.parser.prepared[static_cast<size_t>(b2->Exprn)], "b1*2");
    EXPECT_EQ(b.parser.prepared[static_cast<size_t>(b2->ValExprn)], "b2>0");
    b.m.MakeProperStartIndex();
    // Each DC holds two fields here, so the running sum gives the starts 0, 2 and 4.
    int expected = 0;
    for (const auto& fr : b.m.frames) {
        // The first DC's start is not compared directly, but the loop below still depends on it:
        // a1f and a2f are both found in DC 1 only if it starts at 0.
        if (fr->FrameNo > 1) {
            EXPECT_EQ(fr->StartIndex, expected);
        }
        for (int k = 0; k < fr->FieldCount; ++k)
            EXPECT_EQ(b.m.flds[static_cast<size_t>(fr->StartIndex + k)]->FrameNo, fr->FrameNo);
        expected += fr->FieldCount;
    }
}

TEST(StructDefSelect, QuickLoadReadsAMissingFieldOnceOnDemand) {
    Bound b;
    b.m.CreateSelectedFlds("", "orders", "", "", "", "");
    // The lookup ignores letter case, and the miss makes the model read c3 from the document. The
    // next lookup must return the same object, leaving four fields: the three from the quick load
    // plus c3.
    const pFld c3 = b.m.GetField("C3");
    ASSERT_TRUE(c3);
    EXPECT_EQ(c3->FrameNo, 3);
    EXPECT_EQ(b.m.GetField("c3"), c3);
    EXPECT_EQ(b.m.flds.size(), 4u);
    EXPECT_EQ(b.m.GetField("nothere"), nullptr);
    // Clearing this flag stops reading on demand. c5 is in the document but now comes back as
    // null, while c3, already loaded, is still found.
    b.m.FldLoadedDuringStructLoad = false;
    EXPECT_EQ(b.m.GetField("c5"), nullptr);
    EXPECT_EQ(b.m.GetField("c3"), c3);
}

TEST(StructDefSelect, InsertionKeepsDocumentOrder) {
    Bound b;
    b.m.CreateSelectedFlds("", "orders", "", "", "", "");
    // The order is chosen to hit different insertion points after c1: c5 goes last, c3 before it,
    // c4 between the two and c2 ahead of them all.
    for (const char* name : {"c5", "c3", "c4", "c2"}) b.m.GetField(name);
    EXPECT_EQ(Names(b.m), (std::vector<std::string>{"a1f", "b1", "c1", "c2", "c3", "c4", "c5"}));
    EXPECT_EQ(b.m.frames[2]->FieldCount, 5);
}

TEST(StructDefSelect, ParentsAndDependantsForTheDependencyAction) {
    Bound b;
    b.m.CreateSelectedFlds("dep", "orders", "a2f", "", "", "");
    // a2f's element-form a58 named b1 as a dependant at level 0.
    EXPECT_EQ(b.m.GetParents("b1"), "a2f");
    ASSERT_TRUE(b.m.GetField("a2f")->deps);
    EXPECT_EQ(b.m.GetField("a2f")->deps->Text(), "b1\r\n");
}

TEST(StructDefSelect, MakeProperStartIndexSumsTheCountsBefore) {
    Bound b;
    b.m.CreateSelectedFlds("", "orders", "", "", "", "");
    // The counts are set by hand and no longer match flds, so only the arithmetic is tested. The
    // starts become 2 and 2 + 0 = 2: an empty DC shares its start with the one after it.
    b.m.frames[0]->FieldCount = 2;
    b.m.frames[1]->FieldCount = 0;
    b.m.frames[2]->FieldCount = 5;
    b.m.MakeProperStartIndex();
    EXPECT_EQ(b.m.frames[1]->StartIndex, 2);
    EXPECT_EQ(b.m.frames[2]->StartIndex, 2);
}

TEST(StructDefSelect, FillGridsOnDemandAndInActions) {
    {
        Bound b;
        b.m.CreateSelectedFlds("", "orders", "", "", "", "");
        EXPECT_EQ(b.m.CreateFgsInActions("nosuch"), nullptr);
        // The grid is looked up by its element name, fg3, while the name it carries afterwards
        // comes from its a4, Pick.
        const pfg g = b.m.CreateFgsInActions("fg3");
        ASSERT_TRUE(g);
        EXPECT_EQ(g->name, "Pick");
        // The quick load had read only c1 of this DC, so creating the grid must itself have
        // brought in the two fields it maps.
        EXPECT_TRUE(b.m.GetFieldIndex("c2") >= 0 && b.m.GetFieldIndex("c4") >= 0);
        EXPECT_EQ(b.m.FgAutoShowMapFlds, ",c2,c4,");
    }
    {
        Bound b;
        b.m.CreateSelectedFlds("", "orders", "", "", "", "");
        // The first argument lists quoted DC names, and the second ties a DC to its fill grid with
        // a backquote. The match loads all five fields of dc3, not just the mapped ones.
        b.m.CreateSelectedFillGridDCOnDemand("'dc3'", "dc3`fg3");
        EXPECT_EQ(b.m.frames[2]->FieldCount, 5);
        ASSERT_EQ(b.m.fgs.size(), 1u);
    }
    {
        // DCs must come in fglist order: dc4 before dc3 consumes the list without a match.
        Bound b;
        b.m.CreateSelectedFlds("", "orders", "", "", "", "");
        b.m.CreateSelectedFillGridDCOnDemand("'dc4','dc3'", "dc3`fg3");
        EXPECT_TRUE(b.m.fgs.empty());
    }
}

TEST(StructDefSelect, VisibleFillGridDcIsLoadedWhole) {
    Bound b;
    // dc3 is both in the visible list and paired with a fill grid, so c1 to c5 are all loaded
    // although the field list names only a2f.
    b.m.CreateSelectedFlds("fload", "orders", "a2f", "'dc1','dc3'", "dc3`fg3", "");
    EXPECT_EQ(b.m.fgs.size(), 1u);
    EXPECT_EQ(b.m.frames[2]->FieldCount, 5);
    EXPECT_GE(b.m.GetFieldIndex("a2f"), 0);
}

TEST(StructDefSelect, DcLoadReadsOneDcWithItsFillGrids) {
    Bound b;
    // The DC to load is the last argument. This action is given the name dc3, whereas dcxlload
    // below is given the bare number 2 and loads b1 and b2.
    b.m.CreateSelectedFlds("dcload", "orders", "", "", "dc3`fg3", "dc3");
    EXPECT_EQ(b.m.frames[2]->FieldCount, 5);
    EXPECT_EQ(b.m.fgs.size(), 1u);
    Bound x;
    x.m.CreateSelectedFlds("dcxlload", "orders", "", "", "", "2");
    EXPECT_EQ(x.m.frames[1]->FieldCount, 2);
}

TEST(StructDefSelect, AListedFieldWithoutIntegerDcnoFails) {
    // The field is written out by hand because F always adds a dcno, and its absence is what must
    // raise the conversion error.
    Bound b("<root><o cat=\"tstruct\"><a1>o</a1></o>" + Dc(1) +
            "<x cat=\"field\"><a1>x</a1><a3>C</a3><a4>1</a4><a5>0</a5><a7/></x></root>");
    EXPECT_THROW(b.m.CreateSelectedFlds("fload", "o", "x", "", "", ""), platform::EConvertError);
}

TEST(StructDefSelect, ARefusedExpressionReachesTheCaller) {
    Bound b;
    b.parser.refuse = "b1*2";
    // The load succeeds despite the refusal because b2 is not the first field of its DC, so its
    // expression is not prepared until GetField reads it.
    b.m.CreateSelectedFlds("", "orders", "", "", "", "");
    EXPECT_THROW(b.m.GetField("b2"), platform::Exception);
    // The failed read must not leave a half-built b2 in the list.
    EXPECT_EQ(b.m.GetFieldIndex("b2"), -1);
}

// ---------------------------------------------------------------------------------------------------
// Field rules

std::string RuleForm() {
    return "<root><r cat=\"tstruct\"><a1>r</a1></r>" + Dc(1) +
           F("amount", 1, "<a2>Amount</a2><a9>False</a9><a15>False</a15>") + F("qty", 1) + F("rate", 1) +
           "</root>";
}

TEST(StructDefRules, NoRuleNodeAppliesNothing) {
    ModelSession s;
    RecordingEvaluator p;
    TStructDef m(*s.provider, "r", "", "", Doc(RuleForm()));
    for (const auto& f : m.flds) {
        // An index of -1 means that no rule expression has been prepared for the field.
        EXPECT_EQ(f->qoRule_ValExprn, -1);
        EXPECT_EQ(f->qoRule_ValOnSave_ValExprn, -1);
    }
    EXPECT_EQ(m.PrimaryFields, "amount");
}

TEST(StructDefRules, RulesOverrideTheDefinitionAndPrepareWithTheParser) {
    ModelSession s;
    // The rules live in the session and must be in place before the model is built, because the
    // constructor already reads the fields. The values may be short or long, T or True. Qty is
    // capitalised on purpose, to miss the field qty.
    s.gf().QoRuleNode = Doc("<qorules><allowempty><amount>T</amount><Qty>F</Qty></allowempty>"
                            "<allowduplicate><qty>F</qty><rate>True</rate></allowduplicate>"
                            "<validate><rate>rate&gt;0</rate><qty></qty></validate>"
                            "<validate_onsave><amount>amount&lt;9</amount></validate_onsave></qorules>")
                            .DocumentElement();
    // The parser is set before the fields are read by a bound model; a whole load prepares nothing.
    TStructDef m(*s.provider, "r", "", "", Doc(RuleForm()));
    const pFld amount = m.GetField("amount");
    EXPECT_TRUE(amount->Empty);
    // The caption keeps its asterisk even though the rule has turned Empty to true, so the caption
    // cannot be used to tell whether the field may be empty.
    EXPECT_EQ(amount->Caption, "Amount*");
    EXPECT_TRUE(m.GetField("qty")->Empty) << "a rule named in another letter case does not apply";
    EXPECT_TRUE(m.GetField("qty")->NoDuplicate);
    EXPECT_FALSE(m.GetField("rate")->NoDuplicate);
    // amount twice (the reader's entry and the rule pass), qty from its rule.
    EXPECT_EQ(m.PrimaryFields, "amount,amount,qty");
    // With no evaluator set during the load, the rule's text is kept but its index stays at -1.
    EXPECT_EQ(m.GetField("rate")->QoRule_cvalexp, "rate>0");
    EXPECT_EQ(m.GetField("rate")->qoRule_ValExprn, -1);
    EXPECT_EQ(amount->QoRule_ValOnSave_cvalexp, "amount<9");

    Bound b(RuleForm());
    b.s.gf().QoRuleNode = s.gf().QoRuleNode;
    TStructDef bound(*b.s.provider, "r", b.doc);
    bound.Parser = &b.parser;
    // The refused text comes from a rule, not from the field's definition. Such a refusal is
    // logged and leaves the index at -1, whereas a refused definition expression reaches the
    // caller as an exception.
    b.parser.refuse = "rate>0";
    bound.CreateSelectedFlds("", "r", "", "", "", "");
    bound.GetField("rate");
    EXPECT_EQ(bound.GetField("rate")->qoRule_ValExprn, -1);
    // Two lookups of rate give one log line, because the second finds the field already loaded and
    // does not apply its rules again.
    EXPECT_EQ(b.s.ErrorLines("LOG\\uStructDef\\SetQoRulesProps - "), 1);
    EXPECT_EQ(bound.GetField("rate")->QoRule_cvalexp, "rate>0");
    const pFld a = bound.GetField("amount");
    ASSERT_GE(a->qoRule_ValOnSave_ValExprn, 0);
    EXPECT_EQ(b.parser.prepared[static_cast<size_t>(a->qoRule_ValOnSave_ValExprn)], "amount<9");
}

TEST(StructDefRules, DestroyingAModelClearsTheSessionRules) {
    ModelSession s;
    s.gf().QoRuleNode = Doc("<qorules><allowempty/></qorules>").DocumentElement();
    { TStructDef m(*s.provider, "r", "", "", Doc(RuleForm())); }
    // The rules last only as long as the model, so a later model in the same session needs them
    // set again.
    EXPECT_FALSE(s.gf().QoRuleNode);
}

// ---------------------------------------------------------------------------------------------------
// Dependency readers

std::string DepForm(const std::string& a58) {
    // Despite its name, the parameter takes any markup for field x; later tests pass a65 and a66
    // through it. qty is there so that a dependant can name a real field.
    return "<root><d cat=\"tstruct\"><a1>d</a1></d>" + Dc(1) + F("x", 1, a58) + F("qty", 1) + "</root>";
}

TEST(StructDefDeps, TextFormForTheDependencyAnswerKeepsOneEntry) {
    // The first letter of each entry is its type and the rest is the name, so both entries name
    // qty. The name is kept once, with the type of the later entry, s.
    Bound b(DepForm("<a58>eqty,sqty</a58>"));
    b.m.CreateSelectedFlds("dep", "d", "", "", "", "");
    const pFld x = b.m.GetField("x");
    ASSERT_TRUE(x->Dependents);
    EXPECT_EQ(x->Dependents->Text(), "qty\r\n");
    EXPECT_EQ(x->DependentTypes, "s");
    EXPECT_EQ(x->deps->Text(), "qty\r\n");
}

TEST(StructDefDeps, TextAndElementFormEdges) {
    struct Case {
        const char* what;
        std::string a58;
        const char* dependents;  // nullptr: no list
        const char* deps;
        const char* depFrames;
    };
    // In the text form, d2 followed by a blank stays in Dependents as "2 " with its blank, while
    // DepFrames gets the trimmed 2. Because this is a whole load, deps exists but stays empty,
    // unlike under the dep action.
    const std::vector<Case> cases = {
        {"leading comma ends the list", "<a58>,eqty</a58>", "", "", ""},
        {"text form", "<a58>eqty,d2 ,samt</a58>", "qty\r\n2 \r\namt\r\n", "", "2"},
        {"only sf", "<a58><sf>2,3</sf></a58>", nullptr, nullptr, "2,3"},
        {"fill grids and labels once", "<a58><fg>dc2,dc2</fg><lbl>l1, l1</lbl></a58>", nullptr,
         "#dc2\r\n~l1\r\n", ""},
        {"empty a58", "<a58/>", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSession s;
        TStructDef m(*s.provider, "d", "", "", Doc(DepForm(c.a58)));
        const pFld x = m.GetField("x");
        if (c.dependents) {
            ASSERT_TRUE(x->Dependents);
            EXPECT_EQ(x->Dependents->Text(), c.dependents);
        } else {
            EXPECT_FALSE(x->Dependents);
        }
        // A missing list and an empty one are different results, so null is checked separately
        // from empty text.
        if (c.deps) {
            ASSERT_TRUE(x->deps);
            EXPECT_EQ(x->deps->Text(), c.deps);
        } else {
            EXPECT_FALSE(x->deps);
        }
        EXPECT_EQ(x->DepFrames, c.depFrames);
    }
    ModelSession s;
    TStructDef m(*s.provider, "d", "", "", Doc(DepForm("<a58><sf>2,3</sf></a58>")));
    // Looks the sf numbers up in reverse: x lists 2 and 3, so it is returned for either, and a DC
    // that no field lists gives an empty string.
    EXPECT_EQ(m.GetPopParents(2), "x");
    EXPECT_EQ(m.GetPopParents(3), "x");
    EXPECT_EQ(m.GetPopParents(4), "");
}

TEST(StructDefDeps, ParentsFromA66InServiceSessions) {
    // The parents are the text after the first comma, up to a tilde if there is one: 1,a,b~rest
    // gives a,b. Without a comma there are none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a66>1,a,b~rest</a66>", "a,b"}, {"<a66>1,a</a66>", "a"}, {"<a66>nocomma</a66>", ""}};
    for (const auto& [a66, parents] : cases) {
        SCOPED_TRACE(a66);
        ModelSession s;
        // Must be set before the model is constructed, since a66 is read along with the fields.
        s.gf().IsService = true;
        TStructDef m(*s.provider, "d", "", "", Doc(DepForm(a66)));
        EXPECT_EQ(m.GetParents("x"), parents);
    }
    ModelSession s;
    TStructDef m(*s.provider, "d", "", "", Doc(DepForm("<a66>1,a</a66>")));
    EXPECT_EQ(m.GetParents("x"), "") << "outside a service session a66 is not read";
}

TEST(StructDefDeps, HyperlinksOfDisplayDetails) {
    ModelSession s;
    // The document is kept in a variable because the reader writes the hyperlinks element into its
    // root. The two l texts form one link that is split between them: Tstruct and cust give tcust,
    // and the tilde separates the parameters, whose blanks are trimmed.
    TXMLDocument doc = Doc(DepForm(
        "<a65><l>x&lt;h&gt;type=Tstruct,name=cust,</l><l>param=a = 1~b=2,refresh=t&lt;/h&gt;</l></a65>"));
    TStructDef m(*s.provider, "d", "", "", doc);
    const platform::TXMLNode links = doc.DocumentElement().FindNode("hyperlinks");
    ASSERT_TRUE(links);
    EXPECT_EQ(links.Attribute("cat"), "hyperlinks");
    EXPECT_EQ(
        links.Xml(),
        "<hyperlinks cat=\"hyperlinks\"><dhl__x sname=\"tcust\" source=\"x\" pop=\"True\" refresh=\"True\" "
        "load=\"False\"><p1 n=\"a\" v=\"1\"/><p2 n=\"b\" v=\"2\"/></dhl__x></hyperlinks>");
    // Reading the same field again replaces its element.
    TStructDef again(*s.provider, "d", "", "", doc);
    EXPECT_EQ(doc.DocumentElement().FindNode("hyperlinks").ChildCount(), 1);

    ModelSession t;
    // With no closing tag for h, the element is still created under the field's name, but its
    // sname stays empty.
    TXMLDocument open = Doc(DepForm("<a65><l>&lt;h&gt;type=s,name=n</l></a65>"));
    TStructDef m2(*t.provider, "d", "", "", open);
    EXPECT_EQ(open.DocumentElement().FindNode("hyperlinks").FindNode("dhl__x").Attribute("sname"), "");
}

TEST(StructDefDeps, ModeDetailsAndDynamicLabelsOnce) {
    ModelSession s;
    TStructDef m(*s.provider, "d", "", "",
                 Doc("<root><d cat=\"tstruct\"><a1>d</a1></d>" + Dc(1) + Dc(2) + Dc(3) +
                     F("p", 3, "<a60><a61>det</a61></a60><a2>{x}</a2>") +
                     F("q", 3, "<a60><a61>det2</a61></a60><a2>{y}</a2>") + "</root>"));
    // Both p and q have mode details in DC 3, yet the DC is listed once.
    EXPECT_EQ(m.MastFrameNos, "3");
    EXPECT_EQ(m.DynamicLabels, "lblp,lblq");
    m.AddToDynamicLabel("lblp");
    EXPECT_EQ(m.DynamicLabels, "lblp,lblq");
}

TEST(StructDefDeps, PopGridNamingAMissingParentDcRaisesAListIndexError) {
    ModelSession s;
    // btn exists, so the a21 reference can be resolved and the missing dc7 is what fails. In the
    // second document the number itself cannot be read from dcx, which gives a conversion error
    // instead.
    const std::string xml =
        "<root><d cat=\"tstruct\"><a1>d</a1></d>" + Dc(1) + F("btn", 1) +
        "<dc2 cat=\"dc\"><a3>2</a3><a6>True</a6><a9 pop=\"t\"/><a19>dc7</a19><a21>btn</a21></dc2></root>";
    EXPECT_THROW(TStructDef(*s.provider, "d", "", "", Doc(xml)), platform::Exception);
    const std::string bad =
        "<root><d cat=\"tstruct\"><a1>d</a1></d>" + Dc(1) +
        "<dc2 cat=\"dc\"><a3>2</a3><a6>True</a6><a9 pop=\"t\"/><a19>dcx</a19></dc2></root>";
    EXPECT_THROW(TStructDef(*s.provider, "d", "", "", Doc(bad)), platform::EConvertError);
}

}  // namespace
