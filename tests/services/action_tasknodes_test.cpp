// What the form data object's event handlers read from task nodes and script arguments: the delimited
// column reader, the set-value triples and script entries, the key values with the finder's condition and
// its retry, the post node and the grid-import map entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Xml.h"
#include "services/ActionTaskNodes.h"

namespace {

using namespace actiontasks;

// Columns count from 1, and a column outside the line reads as an empty text instead of failing.
// In "a;b;" column 3 is a real but empty field and column 4 does not exist, yet both give "", so a
// caller cannot tell the two apart.
TEST(ActionTaskNodes, CsvColumn) {
    struct Case {
        std::string line, sep;
        int column;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"a;b;c", ";", 2, "b"}, {"a;b;c", ";", 3, "c"},
        {"a;b;c", ";", 4, ""},  {"a;b;c", ";", 0, ""},
        {"a;b;c", ";", -1, ""}, {"abc", ";", 1, "abc"},
        {"a,,c", ",", 2, ""},   {"a;b;", ";", 3, ""},
        {"a;b;", ";", 4, ""},   {"\"a,b\",c", ",", 1, "\"a"},  // quotes have no meaning
        {"a::b", "::", 1, ""},                                 // only a one-character separator matches
        {"", ",", 1, ""},       {"x", "", 1, ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GetCSVColumn(k.line, k.sep, k.column), k.want) << k.line << " " << k.sep << " " << k.column;
}

// Each child's name and text carry its index, so Children(2) is a p node holding c0 with t0 and c1
// with t1. The texts then show which position a value was read from.
std::string Children(int count) {
    std::string x = "<p>";
    for (int i = 0; i < count; ++i)
        x += "<c" + std::to_string(i) + ">t" + std::to_string(i) + "</c" + std::to_string(i) + ">";
    return x + "</p>";
}

// Triples are read by position, three children at a time as name, value and row. The element names
// c0, c1 and so on play no part.
TEST(ActionTaskNodes, SetValueTriples) {
    struct Case {
        int children;
        size_t triples;
        int incompleteAt;
    };
    // incompleteAt is -1 when the children divide evenly by three. Otherwise it is the index of
    // the first absent child, which equals the number of children: with 7, children 0 to 5 form
    // two triples, child 6 is left over and index 7 is the first one not found.
    for (const Case k : {Case{0, 0, -1}, Case{3, 1, -1}, Case{6, 2, -1}, Case{7, 2, 7}, Case{8, 2, 8}}) {
        const platform::TXMLDocument d = platform::TXMLDocument::FromXML(Children(k.children));
        const TSetValueTriples t = ReadSetValueTriples(d.DocumentElement());
        EXPECT_EQ(t.triples.size(), k.triples) << k.children;
        EXPECT_EQ(t.incompleteAt, k.incompleteAt) << k.children;
    }
    const platform::TXMLDocument d = platform::TXMLDocument::FromXML(Children(6));
    const TSetValueTriples t = ReadSetValueTriples(d.DocumentElement());
    EXPECT_EQ(t.triples[1].name + t.triples[1].value + t.triples[1].row, "t3t4t5");
    // An empty node counts as a task without triples, not as an error.
    EXPECT_TRUE(ReadSetValueTriples(platform::TXMLNode()).triples.empty());
}

std::string Entries(const std::vector<TSetValueEntry>& v) {
    std::string out;
    for (const TSetValueEntry& e : v) out += "[" + e.name + "|" + e.value + "|" + e.row + "]";
    return out;
}

TEST(ActionTaskNodes, ScriptSetValues) {
    struct Case {
        std::string text, want;
    };
    // A blank outside quotes separates entries just as "|" does, so "a=two words" falls into
    // "a=two" and "words", and quotes are needed to keep it whole. Within an entry the parts are
    // name, value and row; a fourth part, the 3 of "a=1=2=3", is dropped.
    const std::vector<Case> cases = {
        {"a=1=2|b=x", "[b|x|][a|1|2]"},  // the last entry first
        {"a=two words", "[words||][a|two|]"},
        {"\"a=two words\"|b=1", "[b|1|][a|two words|]"},
        {"\"a=say \"\"hi\"\"\"", "[a|say \"hi\"|]"},
        {"a=1|", "[||][a|1|]"},  // a trailing "|" adds an empty entry
        {"", ""},
        {"a", "[a||]"},
        {"a=1=2=3", "[a|1|2]"},
    };
    for (const Case& k : cases) EXPECT_EQ(Entries(ReadScriptSetValues(k.text)), k.want) << k.text;
}

std::string Pairs(const std::vector<TKeyValue>& v) {
    std::string out;
    for (const TKeyValue& e : v) out += "[" + e.name + "|" + e.value + "]";
    return out;
}

TEST(ActionTaskNodes, KeyValues) {
    const platform::TXMLDocument d = platform::TXMLDocument::FromXML(
        "<fieldvalues><a n=\"docno\" v=\":d\"/><b n=\"sinv.amount\" v=\"5\"/><c v=\"x\"/></fieldvalues>");
    // Name and value come from the attributes n and v, whatever the element is called. An element
    // without n still yields an entry with an empty name, and ":d" is kept as written, because
    // this reader does not resolve variables.
    EXPECT_EQ(Pairs(ReadKeyValues(d.DocumentElement())), "[docno|:d][sinv.amount|5][|x]");
    struct Case {
        std::string text, want;
    };
    // Blanks around a value are trimmed and those inside it stay. The first "=" ends the name, so
    // "docno==x" gives the value "=x".
    const std::vector<Case> cases = {
        {"docno=A~amount= 5 ", "[docno|A][amount|5]"},       {"docno=a b~x", "[docno|a b]"},  // only "~"
                                                                                              // separates; no
                                                                                              // "=" adds
                                                                                              // nothing
        {"\"docno=a~b\"~amount=1", "[docno|a~b][amount|1]"}, {"docno==x", "[docno|=x]"},     {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(Pairs(ReadScriptKeyValues(k.text)), k.want) << k.text;
}

TEST(ActionTaskNodes, FinderConditions) {
    TLookupForm f;
    f.form = "sinv";
    f.primaryTable = "sinv";
    // The callback returns a finished SQL literal with its quotes, as the condition takes the text
    // over unchanged.
    f.variableLiteral = [](const std::string& name) { return name == "d" ? "'A=1%_!'" : "''"; };
    f.isCharacter = [](const std::string& column) { return column == "docno" || column == "customer"; };
    const std::vector<TKeyValue> values = {
        {"docno", ":d"},         {"sord.docno", "'X'"},  // another form's key is skipped
        {"sinv.amount", "12.5"}, {"RecordId", "7"},     {"customer", "O'Brien"},  // a definition's own text
        {"remarks", ""},                                                          // no value, no key
    };
    // Six values leave four keys: the one qualified with sord and the one with an empty value drop
    // out. The qualifier of sinv.amount is removed, and RecordId becomes the column sinvid.
    const std::vector<TLookupKey> keys = LookupKeys(values, f);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(LookupCondition(keys),
              "docno = 'A=1%_!' and amount = 12.5 and sinvid = 7 and customer = O'Brien");
    // In the retry, character columns change from "=" to "like" while the others keep "=". Each
    // "%", "_" and "!" of the value gets a "!" in front so that it matches only itself: A=1%_!
    // becomes A=1!%!_!!.
    EXPECT_EQ(RetryCondition(keys),
              "docno like 'A=1!%!_!!' escape '!' and amount = 12.5 and sinvid = 7 and customer like "
              "'O''Brien' escape '!'");
    EXPECT_TRUE(LookupKeys({}, f).empty());
    // Without keys the condition is an empty text, so whoever puts it behind a "where" has to
    // check for that first.
    EXPECT_EQ(LookupCondition({}), "");
    // A key name becomes a column of the statement: only plain names.
    for (const std::string bad : {"docno or 1", "a;b", "x)--"}) {
        try {
            LookupKeys({{bad, "1"}}, f);
            ADD_FAILURE() << bad;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Key " + bad + " is not a field name");
        }
    }
}

TEST(ActionTaskNodes, PostTaskAndGridMap) {
    const platform::TXMLDocument d = platform::TXMLDocument::FromXML(
        "<p><name>sord</name><fieldvalues><a n=\"customer\" v=\":cust\"/><b n=\"qty\" "
        "v=\"q\"/></fieldvalues></p>");
    const TPostTask t = ReadPostTask(d.DocumentElement());
    EXPECT_EQ(t.form, "sord");
    EXPECT_EQ(Pairs(t.values), "[customer|:cust][qty|q]");
    const platform::TXMLDocument bare = platform::TXMLDocument::FromXML("<p><name>sord</name></p>");
    // A post task without a fieldvalues node is valid and has no values.
    EXPECT_TRUE(ReadPostTask(bare.DocumentElement()).values.empty());

    struct Case {
        std::string entry, field, source;
    };
    // The entry splits at its first "=" and both sides are trimmed; the field is then the first
    // comma item of the left side. That item is not trimmed again, which is why "qty , Quantity"
    // keeps the blank after qty.
    const std::vector<Case> cases = {
        {"item=col_1", "item", "col_1"},
        {" qty,Quantity = col_2 ", "qty", "col_2"},
        {"qty , Quantity=col_2", "qty ", "col_2"},  // the comma item as it is
        {"price=+qty*2", "price", "+qty*2"},
        {"item", "item", ""},
        {"a=b=c", "a", "b=c"},
    };
    for (const Case& k : cases) {
        const TGridMapEntry e = ReadGridMapEntry(k.entry);
        EXPECT_EQ(e.field + "|" + e.source, k.field + "|" + k.source) << k.entry;
    }
    EXPECT_EQ(GridMapColumn("col_12"), 12);
    EXPECT_EQ(GridMapColumn("col_ 3 "), 3);
    // A column that is not a number raises an exception; it does not turn into column 0, which
    // would read as an empty field.
    EXPECT_THROW(GridMapColumn("col_x"), platform::Exception);
}

}  // namespace
