// The upgrade of one definition against a property template (no server).
#include <gtest/gtest.h>

#include "platform/Xml.h"
#include "schemaupdate/uStructUpgrade.h"

namespace {

using platform::TXMLDocument;

// A template with two kinds of form elements and two of iview elements.
const char* const kFormTemplate =
    "<root><tstruct><a1>n</a1><a2>c</a2><a20>True</a20></tstruct>"
    "<dc><a1>d</a1><a2>2</a2><a3>3</a3></dc><field><a1>f</a1><a2>x</a2><a3>C</a3></field></root>";
// The column entry carries three codes and the sql entry one. Their texts serve as the defaults: a
// column that lacks a2 and a3 gains Left and 10, in the order the codes have here.
const char* const kIviewTemplate =
    "<root><column><a1>c</a1><a2>Left</a2><a3>10</a3></column><sql><a1>s</a1></sql></root>";

struct Case {
    const char* name;
    const char* before;
    const char* after;
};

// The members the upgrade reads are set by hand, in this order: pxml is parsed first because
// xenode and the three kind nodes are looked up inside it, and enode is taken from xml. The
// template is parsed again on each call, so no case sees nodes an earlier one touched. The result
// is the text of enode, the root element.
std::string UpgradeForm(const std::string& definition) {
    TStructUpgrade u;
    u.pxml = TXMLDocument::FromXML(kFormTemplate);
    u.xenode = u.pxml.DocumentElement();
    u.tsnode = u.xenode.FindNode("tstruct");
    u.dcnode = u.xenode.FindNode("dc");
    u.fldnode = u.xenode.FindNode("field");
    u.xml = TXMLDocument::FromXML(definition);
    u.enode = u.xml.DocumentElement();
    u.UpgradeFormXML();
    return u.enode.Xml();
}

std::string UpgradeIview(const std::string& definition) {
    TStructUpgrade u;
    u.pxml = TXMLDocument::FromXML(kIviewTemplate);
    u.xenode = u.pxml.DocumentElement();
    u.colnode = u.xenode.FindNode("column");
    u.sqlnode = u.xenode.FindNode("sql");
    u.xml = TXMLDocument::FromXML(definition);
    u.enode = u.xml.DocumentElement();
    u.UpgradeIviewXML();
    return u.enode.Xml();
}

// The third case shows that a20 does not take the template's True but comes in as False. In the
// fourth, Field matches the field entry despite its capital; the element holds only a2, so a1 goes
// in before it and a3 after it, giving f, y, C.
TEST(StructUpgrade, FormElements) {
    const Case cases[] = {
        {"matching elements stay as they are", "<f><x cat=\"dc\"><a1>d1</a1><a2>v</a2><a3>w</a3></x></f>",
         "<f><x cat=\"dc\"><a1>d1</a1><a2>v</a2><a3>w</a3></x></f>"},
        {"two obsolete codes of a dc go, the rest stays",
         "<f><x cat=\"dc\"><a1>d1</a1><o1>1</o1><a2>v</a2><o2>2</o2><a3>w</a3></x></f>",
         "<f><x cat=\"dc\"><a1>d1</a1><a2>v</a2><a3>w</a3></x></f>"},
        {"a20 of the tstruct element comes in as False",
         "<f><t cat=\"tstruct\"><a1>n1</a1><a2>C</a2></t></f>",
         "<f><t cat=\"tstruct\"><a1>n1</a1><a2>C</a2><a20>False</a20></t></f>"},
        {"a code past the last child is appended, one before inserted in its place",
         "<f><b cat=\"Field\"><a2>y</a2></b></f>",
         "<f><b cat=\"Field\"><a1>f</a1><a2>y</a2><a3>C</a3></b></f>"},
        {"elements of other kinds and of skipped kinds are left alone",
         "<f><t cat=\"tasks\"><zz>1</zz></t><n><zz>2</zz></n><c cat=\"comps\"><zz>3</zz></c></f>",
         "<f><t cat=\"tasks\"><zz>1</zz></t><n><zz>2</zz></n><c cat=\"comps\"><zz>3</zz></c></f>"},
    };
    for (const Case& c : cases) EXPECT_EQ(UpgradeForm(c.before), c.after) << c.name;
}

// Unlike Field in the form cases, Column with a capital counts as unknown here and its stray x
// stays. In the second case adv saves both itself and old from removal, while a2 and a3 still take
// their places right after a1.
TEST(StructUpgrade, IviewElements) {
    const Case cases[] = {
        {"an obsolete code goes, missing ones come with the default",
         "<i><c cat=\"column\"><a1>k</a1><old>1</old></c></i>",
         "<i><c cat=\"column\"><a1>k</a1><a2>Left</a2><a3>10</a3></c></i>"},
        {"an element holding adv keeps its extra codes and still gains the missing ones",
         "<i><c cat=\"column\"><a1>k</a1><adv>1</adv><old>2</old></c></i>",
         "<i><c cat=\"column\"><a1>k</a1><a2>Left</a2><a3>10</a3><adv>1</adv><old>2</old></c></i>"},
        {"elements without a known cat are skipped", "<i><c cat=\"Column\"><x>1</x></c><d><x>2</x></d></i>",
         "<i><c cat=\"Column\"><x>1</x></c><d><x>2</x></d></i>"},
    };
    for (const Case& c : cases) EXPECT_EQ(UpgradeIview(c.before), c.after) << c.name;
}

}  // namespace
