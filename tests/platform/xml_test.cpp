/*
 * Checks the XML document classes by parsing short literal texts, reading or editing the tree
 * through node handles, and comparing what Xml() writes with an exact string. Those comparisons
 * are byte for byte, so the difference between <x/> and <x></x> counts as content throughout.
 * Later tests cover the step before parsing, where raw bytes in several encodings become UTF-8,
 * and the escaping helper that builds XML from plain strings. Tests build their own documents and
 * share no state; those that need real files get a temporary folder from a fixture.
 */
#include "platform/Xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/Files.h"
#include "platform/XmlText.h"

using namespace platform;

namespace {

// One row of the round-trip table. The output has to be a fixed point as well: parsing it and
// writing it again must give the same text, so a row whose output still changes on a second pass
// fails.
struct RoundTrip {
    const char* input;
    const char* output;
};

// Text as parsed → text as written.
const RoundTrip kRoundTrips[] = {
    {"<root/>", "<root/>"},
    {"<root></root>", "<root></root>"},
    {"<root />", "<root/>"},
    {"<root ></root >", "<root></root>"},
    {"<result> </result>", "<result> </result>"},
    {"<a x=\"1\" y=''/>", "<a x=\"1\" y=\"\"/>"},
    {"<a x=\"a>b\"></a>", "<a x=\"a&gt;b\"></a>"},
    {"<a x='/>'/>", "<a x=\"/&gt;\"/>"},
    {"<a>\n  <b>1</b>\n  <c></c>\n  <d/>\n</a>", "<a><b>1</b><c></c><d/></a>"},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><x/></root>", "<root><x/></root>"},
    {"\xEF\xBB\xBF<r>caf\xC3\xA9</r>", "<r>caf\xC3\xA9</r>"},
    {"<r q='say \"hi\"' a=\"&amp;&lt;\">x &amp; y &lt; z &gt; w \"q\"</r>",
     "<r q=\"say &quot;hi&quot;\" a=\"&amp;&lt;\">x &amp; y &lt; z &gt; w \"q\"</r>"},
    {"<r><![CDATA[a<b]]></r>", "<r><![CDATA[a<b]]></r>"},
    {"<r><!-- note --><x/></r>", "<r><!-- note --><x/></r>"},
    {"<r a=\"line&#10;two\"/>", "<r a=\"line&#10;two\"/>"},
    // a carriage return in text would come back as a line feed
    {"<r>one&#13;\ntwo</r>", "<r>one&#13;\ntwo</r>"},
    {"<R><r/><R></R></R>", "<R><r/><R></R></R>"},
    // whitespace-only text beside other nodes would be dropped when read again
    {"<r><a/>&#9;<b/></r>", "<r><a/>&#9;<b/></r>"},
    {"<r>x<a/>&#32;&#10;</r>", "<r>x<a/>&#32;&#10;</r>"},
    {"<r>&#9;</r>", "<r>\t</r>"},
    // text on both sides of a skipped instruction is read as two text nodes, written as one run
    {"<r><a/>&#9;<?skip?>x</r>", "<r><a/>\tx</r>"},
    {"<r><a/>&#9;<?skip?>&#32;</r>", "<r><a/>&#9;&#32;</r>"},
    // the empty-element form after attributes whose values hold quotes, slashes, ">" and references
    {"<a x=\"1\" y=\"/\"></a>", "<a x=\"1\" y=\"/\"></a>"},
    {"<a y='/'/>", "<a y=\"/\"/>"},
    {"<a y=\"&quot;/&gt;&quot;\"></a>", "<a y=\"&quot;/&gt;&quot;\"></a>"},
    {"<a y=\"&quot;/&gt;&quot;\"/>", "<a y=\"&quot;/&gt;&quot;\"/>"},
    {"<a y='\"/>\"'></a>", "<a y=\"&quot;/&gt;&quot;\"></a>"},
    {"<a y=\"'/'\" \n\t/>", "<a y=\"'/'\"/>"},
    {"<a y=\"\"\n></a>", "<a y=\"\"></a>"},
    {"<a y=\"\"/>", "<a y=\"\"/>"},
    {"<a\n/>", "<a/>"},
    {"<a\t></a>", "<a></a>"},
    {"<a z=\"2\" y=\"1\" x=\"0\"/>", "<a z=\"2\" y=\"1\" x=\"0\"/>"},
    {"<r><e a=\"&amp;&amp;&amp;/\"></e><f b=\"x\"/><g></g><h/></r>",
     "<r><e a=\"&amp;&amp;&amp;/\"></e><f b=\"x\"/><g></g><h/></r>"},
    {"<r><e></e><!-- <x/> --><f/><![CDATA[<g></g>]]><h a=\"<\"/></r>",
     "<r><e></e><!-- <x/> --><f/><![CDATA[<g></g>]]><h a=\"&lt;\"/></r>"},
    {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><r a=\"1\"></r>", "<r a=\"1\"></r>"},
    {"<?xml version='1.0'?>\n<!DOCTYPE r>\n<r><e/></r>", "<r><e/></r>"},
};

TEST(Xml, WritesBackAsParsed) {
    for (const auto& c : kRoundTrips) {
        TXMLDocument doc = TXMLDocument::FromXML(c.input);
        EXPECT_EQ(doc.Xml(), c.output) << c.input;
        // The second pass catches output that looks right but means something else when read
        // again, such as a bare tab between two elements, which would be dropped as layout.
        EXPECT_EQ(TXMLDocument::FromXML(doc.Xml()).Xml(), c.output) << "stable: " << c.input;
    }
}

// A large document written in the serialiser's own form, its empty elements in both forms at random and
// with attribute values that hold references, slashes and quotes: it comes back byte for byte.
TEST(Xml, LargeDocumentsKeepEveryEmptyElementsForm) {
    // The fixed seed, used with plain modulo instead of a library distribution, gives the same
    // document on each run and platform, so a failure can be repeated.
    std::mt19937 rng(5);
    // The values are already in the form the serialiser writes: ">" and quotes as references, the
    // line feed as &#10;, the apostrophe bare. A raw ">" here would come back as &gt; and break
    // the byte comparison.
    static const char* values[] = {"", "/", "a/b", "&quot;/&gt;", "&amp;&amp;", "'", "x&#10;y", "12.5"};
    std::string text = "<Report Version=\"6\">";
    // Length ends the loop, not a page count: pages are added until the text reaches 300 KiB, and
    // the last one is completed even where it goes past that.
    for (int page = 0; text.size() < 300 * 1024; ++page) {
        text += "<Page Name=\"P" + std::to_string(page) + "\">";
        for (int i = 0; i < 40; ++i) {
            std::string element = "<M" + std::to_string(rng() % 3);
            // n is drawn once, in the loop header, so an element gets 0 to 3 attributes. Numbering
            // them a0, a1, a2 keeps the names unique within the element, which well-formed XML
            // requires.
            for (unsigned a = 0, n = rng() % 4; a < n; ++a)
                element += " a" + std::to_string(a) + "=\"" + values[rng() % 8] + "\"";
            const unsigned form = rng() % 3;
            // Forms 0 and 1 are the two spellings of an empty element, form 2 holds text. The
            // closing tag reuses the character at index 2, the digit in "<M1", which works only
            // while the number has one digit: with form 1 that element ends in "></M1>".
            element += form == 0   ? "/>"
                       : form == 1 ? "></M" + element.substr(2, 1) + ">"
                                   : ">t</M" + element.substr(2, 1) + ">";
            text += element;
        }
        // Even pages, starting with page 0, also end with an empty element in its long form; odd
        // pages just close.
        text += page % 2 ? "</Page>" : "<Empty></Empty></Page>";
    }
    text += "</Report>";
    EXPECT_EQ(TXMLDocument::FromXML(text).Xml(), text);
}

TEST(Xml, DeeplyNestedDocumentsAreWrittenWithoutRecursion) {
    // At this depth a recursive walk would need 200000 nested calls; at only 100 bytes a frame
    // that is about 20 MB of stack, more than a usual thread has. Parsing has to get through the
    // same depth before Xml() is even called.
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<n>";
    text += "<leaf></leaf>";
    for (int i = 0; i < depth; ++i) text += "</n>";
    TXMLDocument doc = TXMLDocument::FromXML(text);
    EXPECT_EQ(doc.Xml(), text);
}

TEST(Xml, ParseErrorsRaise) {
    // The rows are, in order: nothing, blanks only, an unclosed element, mismatched tags, an
    // unquoted attribute value, two top level elements, and text without an element.
    const char* bad[] = {"", "   ", "<a>", "<a></b>", "<a x=1/>", "<a/><b/>", "text"};
    for (const char* text : bad) EXPECT_THROW(TXMLDocument::FromXML(text), EDOMParseError) << text;
    // EXPECT_THROW checks only the type, so the message is read in a separate try. It would pass
    // silently if nothing were thrown, but the loop above already covers the empty text.
    try {
        TXMLDocument::FromXML("");
    } catch (const EDOMParseError& e) {
        EXPECT_STREQ(e.what(), "XML document must have a top level element.");
    }
    TXMLDocument doc = TXMLDocument::FromXML("<keep/>");
    // A failed load must leave the document as it was, so the new text has to be parsed completely
    // before the current tree is replaced.
    EXPECT_THROW(doc.LoadFromXML("<broken>"), EDOMParseError);
    EXPECT_EQ(doc.Xml(), "<keep/>");
}

TEST(Xml, NamesAreCaseSensitiveAndReadingNeverCreates) {
    TXMLDocument doc = TXMLDocument::FromXML("<root><Item>1</Item><item>2</item><item>3</item></root>");
    TXMLNode root = doc.DocumentElement();
    // Two children are called "item"; the first in document order is found, hence "2" and not "3".
    EXPECT_EQ(root.FindNode("item").Text(), "2");
    EXPECT_EQ(root.FindNode("Item").Text(), "1");
    EXPECT_TRUE(root.FindNode("ITEM").IsNull());
    // Both "Item" and "item" match when case is ignored, and the earlier one wins.
    EXPECT_EQ(root.FindNodeIgnoringCase("ITEM").Text(), "1");
    // A lookup that finds nothing gives a null node, and reading text or attributes from it gives
    // an empty string, so callers can chain reads without a check. The child count and the written
    // text below confirm that none of these reads added a node.
    EXPECT_EQ(root.FindNode("missing").Text(), "");
    EXPECT_EQ(root.FindNode("missing").Attribute("x"), "");
    EXPECT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(doc.Xml(), "<root><Item>1</Item><item>2</item><item>3</item></root>");
}

TEST(Xml, GetOrAddChildCreatesOnlyWhenMissing) {
    TXMLDocument doc = TXMLDocument::FromXML("<root><a>1</a></root>");
    TXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.GetOrAddChild("a").Text(), "1");
    // The returned handle is the node inside the tree, so setting its text shows up in the
    // document.
    root.GetOrAddChild("b").SetText("2");
    EXPECT_EQ(doc.Xml(), "<root><a>1</a><b>2</b></root>");
}

TEST(Xml, TextOfElements) {
    TXMLDocument doc = TXMLDocument::FromXML(
        "<r><t>plain</t><c><![CDATA[x<y]]></c><e></e><s/><m><l0>a</l0></m><w> "
        "</w><mix>a<![CDATA[b]]></mix></r>");
    TXMLNode r = doc.DocumentElement();
    EXPECT_EQ(r.FindNode("t").Text(), "plain");
    EXPECT_EQ(r.FindNode("c").Text(), "x<y");
    EXPECT_EQ(r.FindNode("e").Text(), "");
    EXPECT_EQ(r.FindNode("s").Text(), "");
    // Text made only of whitespace is kept when it is the sole content of its element; between
    // other nodes it counts as layout and is dropped.
    EXPECT_EQ(r.FindNode("w").Text(), " ");
    // Adjacent text and CDATA sections are joined, here "a" and "b".
    EXPECT_EQ(r.FindNode("mix").Text(), "ab");
    // Text() refuses an element that holds elements and names it in the message. FAIL() leaves the
    // test if no exception comes, so a missing throw cannot go unnoticed.
    try {
        r.FindNode("m").Text();
        FAIL() << "reading the text of an element holding elements must fail";
    } catch (const EXMLDocError& e) {
        EXPECT_STREQ(e.what(), "Element \"m\" does not contain a single text node");
    }
    // NodeValue() answers an empty string for the same element on which Text() raises, so the two
    // cannot be swapped freely.
    EXPECT_EQ(r.FindNode("m").NodeValue(), "");
    EXPECT_EQ(r.FindNode("t").NodeValue(), "plain");
    EXPECT_EQ(r.FindNode("t").FirstChild().NodeValue(), "plain");
    EXPECT_EQ(r.FindNode("t").FirstChild().NodeType(), ntText);
    EXPECT_EQ(r.FindNode("t").FirstChild().NodeName(), "#text");
    EXPECT_TRUE(r.FindNode("t").IsTextElement());
    EXPECT_FALSE(r.FindNode("e").IsTextElement());
    EXPECT_FALSE(r.FindNode("e").HasChildNodes());
}

TEST(Xml, InnerTextJoinsAllTextBelowWithoutFailing) {
    TXMLDocument doc =
        TXMLDocument::FromXML("<a2><l1>select *</l1><!--x--><l2> from <b>t</b></l2>tail<![CDATA[<c>]]></a2>");
    // Pieces are joined in document order with nothing put between them, which is why "t" and
    // "tail" run together; the comment adds nothing and the CDATA content comes through unescaped.
    EXPECT_EQ(doc.DocumentElement().InnerText(), "select * from ttail<c>");
    EXPECT_EQ(doc.DocumentElement().FindNode("l1").InnerText(), "select *");
    EXPECT_EQ(doc.DocumentElement().FindNode("none").InnerText(), "");
    EXPECT_EQ(TXMLDocument::FromXML("<e></e>").DocumentElement().InnerText(), "");
}

TEST(Xml, SetTextReplacesChildrenAndEmptyTextKeepsAClosingTag) {
    TXMLDocument doc = TXMLDocument::FromXML("<r><m><l0>a</l0></m><s/></r>");
    TXMLNode r = doc.DocumentElement();
    r.FindNode("m").SetText("x & y");
    // Setting empty text changes the written form from <s/> to <s></s> but adds no text node, as
    // the child count below shows. An element made by AddChild and left alone stays in the short
    // form.
    r.FindNode("s").SetText("");
    r.AddChild("n");
    EXPECT_EQ(doc.Xml(), "<r><m>x &amp; y</m><s></s><n/></r>");
    EXPECT_EQ(r.FindNode("s").ChildCount(), 0);
    r.FindNode("s").AddChild("k");
    EXPECT_EQ(r.FindNode("s").Xml(), "<s><k/></s>");
}

TEST(Xml, AddTextChildIsAddChildThenSetText) {
    TXMLDocument doc = TXMLDocument::FromXML("<r/>");
    TXMLNode r = doc.DocumentElement();
    EXPECT_EQ(r.AddTextChild("a", "x & y").Text(), "x & y");
    r.AddTextChild("e", "");
    r.AddChild("n");
    EXPECT_EQ(doc.Xml(), "<r><a>x &amp; y</a><e></e><n/></r>");
    EXPECT_EQ(r.FindNode("e").ChildCount(), 0);
    EXPECT_THROW(r.AddTextChild("1x", "v"), EXMLDocError);
}

// Every character that is escaped, in text and in attribute values, alone, at either end and inside
// long runs of plain text; control characters and UTF-8 as they are.
TEST(Xml, TextAndAttributeValuesAreEscapedCharacterByCharacter) {
    // The long run places the escaped characters far from both ends, so code that copies plain
    // stretches in blocks is tested at its borders too.
    const std::string plain(300, 'p');
    // The two expected columns differ where a parser treats the places differently: attribute
    // values have tabs and line feeds turned into spaces on reading, so those need references
    // there, while a carriage return needs one in both places. The double quote is escaped only
    // inside attributes.
    const struct {
        std::string value, text, attribute;
    } cases[] = {
        {"", "", ""},
        {"&", "&amp;", "&amp;"},
        {"<>", "&lt;&gt;", "&lt;&gt;"},
        {"\"", "\"", "&quot;"},
        {"a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
        {"'=/;?!#\x01\x7F\xC3\xB1", "'=/;?!#\x01\x7F\xC3\xB1", "'=/;?!#\x01\x7F\xC3\xB1"},
        {plain + "&" + plain + "\"" + plain, plain + "&amp;" + plain + "\"" + plain,
         plain + "&amp;" + plain + "&quot;" + plain},
        {"x<" + plain + ">", "x&lt;" + plain + "&gt;", "x&lt;" + plain + "&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TXMLDocument doc = TXMLDocument::FromXML("<r/>");
        TXMLNode e = doc.DocumentElement().AddTextChild("t", c.value);
        e.SetAttribute("a", c.value);
        const std::string expected = "<r><t a=\"" + c.attribute + "\">" + c.text + "</t></r>";
        EXPECT_EQ(doc.Xml(), expected);
    }
}

TEST(Xml, ChildListsHoldTextNodesInOrder) {
    TXMLDocument doc = TXMLDocument::FromXML("<a2><l0>select</l0>tail<l1>from</l1></a2>");
    TXMLNode a2 = doc.DocumentElement();
    // An assertion and not an expectation, because the indexed reads that follow depend on three
    // children and Child() raises past the end.
    ASSERT_EQ(a2.ChildCount(), 3);
    EXPECT_EQ(a2.Child(0).NodeName(), "l0");
    EXPECT_EQ(a2.Child(1).NodeType(), ntText);
    EXPECT_EQ(a2.Child(1).Text(), "tail");
    EXPECT_EQ(a2.Child(2).Text(), "from");
    // ChildElements() leaves out the text node, so its positions do not match those of Child() and
    // IndexOf(): l1 is second among the elements but has index 2 among the children.
    EXPECT_EQ(a2.ChildElements().size(), 2u);
    EXPECT_EQ(a2.IndexOf(a2.FindNode("l1")), 2);
    EXPECT_THROW(a2.Child(3), EXMLDocError);
    EXPECT_EQ(a2.Child(2).PreviousSibling().Text(), "tail");
    EXPECT_EQ(a2.Child(0).ParentNode(), a2);
    // The top level element reports a null parent, not the document, so a walk upwards can stop at
    // the first null.
    EXPECT_TRUE(a2.ParentNode().IsNull());
    TXMLDocument single = TXMLDocument::FromXML("<a22>only text</a22>");
    ASSERT_EQ(single.DocumentElement().ChildCount(), 1);
    EXPECT_EQ(single.DocumentElement().Child(0).Text(), "only text");
}

TEST(Xml, IndexedWalksSeeEveryChange) {
    TXMLDocument doc = TXMLDocument::FromXML("<r><c0/><c1/><c2/><c3/></r><!---->");
    TXMLNode r = doc.DocumentElement();
    std::string names;
    for (int i = 0; i < r.ChildCount(); ++i) names += r.Child(i).NodeName();
    EXPECT_EQ(names, "c0c1c2c3");
    // The list goes from c0 c1 c2 c3 to c0 c2 c3, then to c0 n c2 c3 after the insertion, and to n
    // c2 c3 once the first child is removed. Indexed reads between the steps would reveal a
    // position remembered from before a change.
    r.DeleteChild(1);
    EXPECT_EQ(r.ChildCount(), 3);
    EXPECT_EQ(r.Child(1).NodeName(), "c2");
    r.AddChild("n", 1);
    EXPECT_EQ(r.Child(1).NodeName(), "n");
    EXPECT_EQ(r.Child(2).NodeName(), "c2");
    EXPECT_EQ(r.ChildCount(), 4);
    TXMLNode c3 = r.Child(3);
    r.RemoveChild(r.Child(0));
    EXPECT_EQ(r.Child(2), c3);
    EXPECT_THROW(r.Child(3), EXMLDocError);
    // Reading index 1 in a second tree and then again in the first shows that the two do not
    // disturb each other.
    TXMLDocument other = TXMLDocument::FromXML("<r><x0/><x1/></r>");
    EXPECT_EQ(other.DocumentElement().Child(1).NodeName(), "x1");  // another tree, same shape
    EXPECT_EQ(r.Child(1).NodeName(), "c2");
}

TEST(Xml, AttributesPresentVersusEmptyAndOrderKept) {
    TXMLDocument doc = TXMLDocument::FromXML("<r b=\"2\" a=\"\"/>");
    TXMLNode r = doc.DocumentElement();
    EXPECT_TRUE(r.HasAttribute("a"));
    EXPECT_EQ(r.AttributeStrict("a"), "");
    EXPECT_FALSE(r.HasAttribute("A"));
    EXPECT_FALSE(r.HasAttribute("c"));
    // Attribute() gives the same empty string for a missing attribute as for an empty one; only
    // HasAttribute() and AttributeStrict() tell them apart.
    EXPECT_EQ(r.Attribute("c"), "");
    try {
        r.AttributeStrict("c");
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (UnicodeString)");
    }
    // Changing an existing attribute keeps its place, while a new one goes to the end.
    r.SetAttribute("b", "two");
    r.SetAttribute("c", "3");
    EXPECT_EQ(doc.Xml(), "<r b=\"two\" a=\"\" c=\"3\"/>");
    EXPECT_TRUE(r.RemoveAttribute("b"));
    EXPECT_FALSE(r.RemoveAttribute("b"));
    EXPECT_EQ(r.AttributeCount(), 2);
    EXPECT_EQ(r.Attributes()[0].first, "a");
    EXPECT_EQ(doc.Xml(), "<r a=\"\" c=\"3\"/>");
}

TEST(Xml, InvalidNamesRaise) {
    TXMLDocument doc = TXMLDocument::FromXML("<r/>");
    TXMLNode r = doc.DocumentElement();
    // The rejected names are tried on both elements and attributes, and the check after the loops
    // proves that a refused call leaves nothing half added.
    for (const char* name : {"", "1abc", "a b", "a<b", "-x", "a&b", "x/y"}) {
        EXPECT_THROW(r.AddChild(name), EXMLDocError) << name;
        EXPECT_THROW(r.SetAttribute(name, "v"), EXMLDocError) << name;
        EXPECT_FALSE(IsValidXmlName(name)) << name;
    }
    for (const char* name : {"a", "_x", "a1.b-c", "ns:x", "caf\xC3\xA9"})
        EXPECT_TRUE(IsValidXmlName(name)) << name;
    EXPECT_EQ(doc.Xml(), "<r/>");
}

TEST(Xml, AddInsertRemoveDeleteAndClear) {
    TXMLDocument doc = TXMLDocument::FromXML("<r><a/><b/><c/></r>");
    TXMLNode r = doc.DocumentElement();
    r.AddChild("x", 1);
    // An index past the end appends.
    r.AddChild("z", 99);
    EXPECT_EQ(doc.Xml(), "<r><a/><x/><b/><c/><z/></r>");
    TXMLNode removed = r.RemoveChild(r.FindNode("b"));
    ASSERT_FALSE(removed.IsNull());
    // A removed node stays usable through its handle; the change shows only after the node is
    // inserted again.
    removed.SetAttribute("moved", "1");
    EXPECT_EQ(doc.Xml(), "<r><a/><x/><c/><z/></r>");
    r.InsertChild(0, removed);
    EXPECT_EQ(doc.Xml(), "<r><b moved=\"1\"/><a/><x/><c/><z/></r>");
    // The index -1 means the end. The node leaves its old place first, so b a x c z becomes b x c
    // z a and nothing is duplicated.
    r.InsertChild(-1, r.FindNode("a"));  // moves within the document
    EXPECT_EQ(doc.Xml(), "<r><b moved=\"1\"/><x/><c/><z/><a/></r>");
    r.DeleteChild(1);
    EXPECT_TRUE(r.DeleteChild("z"));
    EXPECT_FALSE(r.DeleteChild("none"));
    EXPECT_EQ(doc.Xml(), "<r><b moved=\"1\"/><c/><a/></r>");
    // Putting an element below its own child would make a cycle, so it is refused and the tree
    // stays as it was.
    EXPECT_THROW(r.FindNode("c").AppendChild(r), EXMLDocError);
    r.ClearChildNodes();
    // Clearing the children gives the short form, unlike SetText with an empty string.
    EXPECT_EQ(doc.Xml(), "<r/>");
}

TEST(Xml, CreatedNodesAreOutsideTheDocumentUntilAppended) {
    TXMLDocument doc = TXMLDocument::FromXML("<r></r>");
    TXMLNode item = doc.CreateElement("item");
    item.SetAttribute("n", "1");
    item.AddChild("v").SetText("x");
    EXPECT_EQ(doc.Xml(), "<r></r>");
    EXPECT_TRUE(item.ParentNode().IsNull());
    doc.DocumentElement().AppendChild(item);
    item.SetAttribute("n", "2");  // the handle still points at the inserted node
    doc.DocumentElement().AppendChild(doc.CreateTextNode("t<"));
    EXPECT_EQ(doc.Xml(), "<r><item n=\"2\"><v>x</v></item>t&lt;</r>");
}

TEST(Xml, NodesOutsideTheDocumentAreReleasedOnlyThere) {
    TXMLDocument doc = TXMLDocument::FromXML("<r><a/></r>");
    TXMLNode copy = doc.DocumentElement().CloneNode(true);
    TXMLNode removed = doc.DocumentElement().RemoveChild(doc.DocumentElement().FindNode("a"));
    TXMLNode inside = doc.DocumentElement();
    // Releasing also sets the caller's handle to null, so it cannot be used by mistake afterwards.
    doc.ReleaseNode(copy);
    doc.ReleaseNode(removed);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_TRUE(removed.IsNull());
    // A node in the document, or of another document, stays.
    doc.ReleaseNode(inside);
    EXPECT_FALSE(inside.IsNull());
    TXMLDocument other = TXMLDocument::FromXML("<o/>");
    TXMLNode foreign = other.CreateElement("f");
    doc.ReleaseNode(foreign);
    EXPECT_FALSE(foreign.IsNull());
    // Appending the foreign node to its own document proves that the refused release left it
    // intact.
    other.DocumentElement().AppendChild(foreign);
    EXPECT_EQ(other.Xml(), "<o><f/></o>");
    EXPECT_EQ(doc.Xml(), "<r/>");
    doc.DocumentElement().AppendChild(doc.CreateElement("b"));
    EXPECT_EQ(doc.Xml(), "<r><b/></r>");
}

TEST(Xml, CloneAndAppendIntoAnotherDocument) {
    TXMLDocument source = TXMLDocument::FromXML("<s><row a=\"1\"><c>v</c><e></e></row></s>");
    TXMLDocument target = TXMLDocument::FromXML("<t/>");
    TXMLNode row = source.DocumentElement().FindNode("row");
    // The clone comes from the source document, so the handle to go on with is the one AppendChild
    // returns, which stands for the node in the target.
    TXMLNode copy = target.DocumentElement().AppendChild(row.CloneNode(true));
    copy.SetAttribute("a", "2");
    EXPECT_EQ(target.Xml(), "<t><row a=\"2\"><c>v</c><e></e></row></t>");
    EXPECT_EQ(source.Xml(), "<s><row a=\"1\"><c>v</c><e></e></row></s>");
    // A shallow import takes the attributes but no children, and the result is written in the
    // short form.
    TXMLNode shallow = target.ImportNode(row, false);
    target.DocumentElement().InsertChild(0, shallow);
    EXPECT_EQ(target.Xml(), "<t><row a=\"1\"/><row a=\"2\"><c>v</c><e></e></row></t>");
    TXMLNode sameDoc = row.CloneNode();
    source.DocumentElement().AppendChild(sameDoc);
    EXPECT_EQ(source.DocumentElement().ChildCount(), 2);
}

TEST(Xml, NodesOutliveTheirDocumentHandleAndLoadingGivesANewTree) {
    TXMLNode kept;
    {
        TXMLDocument doc = TXMLDocument::FromXML("<r><a>1</a></r>");
        kept = doc.DocumentElement().FindNode("a");
        TXMLDocument shared = doc;
        // The load goes through the copy, yet both handles see the new tree, while a node taken
        // earlier keeps the old tree alive.
        shared.LoadFromXML("<other/>");
        EXPECT_EQ(doc.Xml(), "<other/>");  // copies share one document
        EXPECT_EQ(kept.Text(), "1");       // the old tree lives on for the node
    }
    EXPECT_EQ(kept.Text(), "1");
    // The owner is reached from the node's own tree, so it gives the old text and not the reloaded
    // one.
    EXPECT_EQ(kept.OwnerDocument().Xml(), "<r><a>1</a></r>");
}

TEST(Xml, EmptyDocumentAndDocumentElement) {
    TXMLDocument doc;
    EXPECT_TRUE(doc.IsEmpty());
    EXPECT_EQ(doc.Xml(), "");
    TXMLNode root = doc.AddChild("params");
    EXPECT_THROW(doc.AddChild("second"), EXMLDocError);
    root.AddChild("p").SetAttribute("n", "1");
    EXPECT_EQ(doc.Xml(), "<params><p n=\"1\"/></params>");
    TXMLDocument other = TXMLDocument::FromXML("<root><x/></root>");
    // An element of another document is copied in and replaces the current top level element; the
    // other document keeps its own.
    doc.SetDocumentElement(other.DocumentElement().FindNode("x"));
    EXPECT_EQ(doc.Xml(), "<x/>");
    EXPECT_EQ(other.Xml(), "<root><x/></root>");
}

// Gives each test a new folder and deletes it with its contents afterwards.
class XmlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array,
        // and it is copied to dir_ only after the call.
        char pattern[] = "/tmp/qo_xml_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(XmlFileTest, LoadsEncodingsAndSavesUtf8) {
    const struct {
        const char* name;
        // A std::string, because the UTF-16 rows contain zero bytes that would end a C string.
        // Their length is passed explicitly: 2 bytes of byte order mark and 11 characters of 2
        // bytes make 24.
        std::string bytes;
    } files[] = {
        {"utf8.xml", "<r>caf\xC3\xA9</r>"},
        {"bom.xml", "\xEF\xBB\xBF<r>caf\xC3\xA9</r>"},
        {"utf16le.xml", std::string("\xFF\xFE<\0r\0>\0c\0a\0f\0\xE9\0<\0/\0r\0>\0", 24)},
        {"utf16be.xml", std::string("\xFE\xFF\0<\0r\0>\0c\0a\0f\0\xE9\0<\0/\0r\0>", 24)},
        {"ansi.xml", "<r>caf\xE9</r>"},
        {"declared.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>"},
    };
    for (const auto& f : files) {
        const std::string path = dir_ + "\\" + f.name;
        WriteFileBytes(path, f.bytes);
        SCOPED_TRACE(f.name);
        TXMLDocument doc = TXMLDocument::FromFile(path);
        EXPECT_EQ(doc.DocumentElement().Text(), "caf\xC3\xA9") << f.name;
    }
    TXMLDocument doc = TXMLDocument::FromXML("<connections></connections>");
    doc.SaveToFile(dir_ + "/out.xml");
    // The saved file is exactly the serialised text, with no declaration, byte order mark or final
    // line break.
    EXPECT_EQ(ReadFileBytes(dir_ + "/out.xml"), "<connections></connections>");
    EXPECT_THROW(TXMLDocument::FromFile(dir_ + "/missing.xml"), EInOutError);
}

// XML from outside is read in its declared encoding or refused: never read as the ANSI page instead.
TEST(XmlText, StrictReadingRefusesBytesNotValidInTheirEncoding) {
    // Positions in the messages count from zero over the raw input, including a byte order mark:
    // in the fourth row the mark takes bytes 0 to 2 and <r> takes 3 to 5, so the bad sequence is
    // at byte 6. In the last row a single byte is left over after whole pairs, at byte 6 of 7.
    const struct {
        std::string bytes;
        std::string text;  // the UTF-8 text, or the refusal's message
    } cases[] = {
        {"<r>caf\xC3\xA9</r>", "<r>caf\xC3\xA9</r>"},
        {"\xEF\xBB\xBF<r>\xC3\xA9</r>", "<r>\xC3\xA9</r>"},
        {"<r a=\"caf\xC3\xA9\">\xE9</r>", "The text is not valid UTF-8 at byte 13"},
        {"\xEF\xBB\xBF<r>\xED\xA0\x80</r>", "The text is not valid UTF-8 at byte 6"},  // a surrogate
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\xC3</r>", "The text is not valid UTF-8 at byte 41"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xC3\xA9</r>"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x82</r>",
         "XML encoding \"Shift_JIS\": The text is not valid Shift_JIS at byte 45"},
        {"<?xml encoding=\"x\x01\"?><r/>", "XML encoding \"x\x01\": Code page 'x\x01' is not supported"},
        {std::string("\xFF\xFE<\0r\0/\0>\0", 10), "<r/>"},
        {std::string("\xFF\xFE<\0\x00\xDCr\0", 8), "The text is not valid UTF-16LE at byte 4"},
        {std::string("\xFE\xFF\0<\0r\0", 7), "The text is not valid UTF-16BE at byte 6"},
    };
    for (const auto& c : cases) {
        // Holds either the converted text or the message of the refusal, so one expected column
        // serves both outcomes.
        std::string got;
        try {
            got = XmlBytesToUtf8Strict(c.bytes);
        } catch (const EDOMParseError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.text) << testing::PrintToString(c.bytes);
    }
    // The lenient reading of files takes such bytes as the ANSI page.
    EXPECT_EQ(XmlBytesToUtf8("<r>caf\xE9</r>"), "<r>caf\xC3\xA9</r>");
}

// Escaped text is always well-formed XML 1.0: what XML cannot hold is left out or replaced.
TEST(XmlText, EscapingLeavesOutWhatXmlCannotHold) {
    // Content escapes the double quote too, unlike the serialiser, and leaves tabs and line breaks
    // alone. Bytes that are not UTF-8 are replaced one by one, so the three-byte surrogate gives
    // three replacement characters. Some literals are split because a hex escape takes in
    // following hex digits: \x01 directly before b would be read as one character.
    const struct {
        std::string text;
        TXmlEscape where;
        std::string escaped;
    } cases[] = {
        {"a<b>&\"c\"", TXmlEscape::Content, "a&lt;b&gt;&amp;&quot;c&quot;"},
        {"x</error><injected/>", TXmlEscape::Content, "x&lt;/error&gt;&lt;injected/&gt;"},
        {"t\tl\nc\r", TXmlEscape::Content, "t\tl\nc\r"},
        {"t\tl\nc\r", TXmlEscape::Attribute, "t&#9;l&#10;c&#13;"},
        {"t\tl\nc\r", TXmlEscape::ContentKeepingCR, "t\tl\nc&#13;"},
        {"a\x01"
         "b\x1F\x7F",
         TXmlEscape::Content, "ab\x7F"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", TXmlEscape::Content, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"caf\xE9!", TXmlEscape::Content, "caf\xEF\xBF\xBD!"},                          // no UTF-8
        {"\xED\xA0\x80", TXmlEscape::Content, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF"
         "c\xEF\xBF\xBD",
         TXmlEscape::Content, "abc\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const std::string escaped = EscapeXml(c.text, c.where);
        EXPECT_EQ(escaped, c.escaped) << testing::PrintToString(c.text);
        // The same escaped string goes into an attribute and into the content, which works in each
        // mode because quotes and "<" are escaped in all of them.
        EXPECT_NO_THROW(TXMLDocument::FromXML("<r a=\"" + escaped + "\">" + escaped + "</r>"));
    }
}

}  // namespace
