// The form model's whole load: the codes of every element kind, the invalid definitions, the invariants
// of a realistic form and the select-list cache.
#include <functional>

#include "models/uStructDef.h"
#include "tests/models/ModelTestSupport.h"

namespace {

using namespace modeltest;
using platform::TXMLDocument;

// The smallest header the loader takes: a1 holds the form name and a2 its caption.
const char* const kHeader = "<f cat=\"tstruct\"><a1>f</a1><a2>Form</a2></f>";
// DC number 1 (a3) on table t1 (a5), not a grid (a6). Checks that expect "t1" or frame 1 get these
// values from here.
const char* const kDc1 = "<dc1 cat=\"dc\"><a3>1</a3><a5>t1</a5><a6>False</a6><a7>True</a7></dc1>";

// Puts the header first and the DC before the fields, because the loader refuses any other order;
// InvalidDefinitionsAreRefusedNamingElementAndRule covers both refusals.
std::string Form(const std::string& body) {
    return std::string("<root>") + kHeader + kDc1 + body + "</root>";
}

// A field element; `codes` come first, so they win over the defaults after them.
std::string Field(const std::string& name, const std::string& codes, const std::string& attrs = "") {
    // Field("x", "<a3>numeric</a3>") holds two a3 elements, and the model reads the first, so its
    // type is "n" and not that of Character. The defaults supply the codes a field cannot do
    // without (a3, a4, a5 and a7). attrs is joined straight to the cat attribute, so it must start
    // with a space.
    return "<" + name + " cat=\"field\"" + attrs + "><a1>" + name + "</a1>" + codes +
           "<a3>Character</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a7/></" + name + ">";
}

// One definition with the check of its result. The check also receives the whole model, because
// some codes change the form as well as the field, such as PrimaryFields, HasPickListFlds or
// DynamicLabels.
struct FieldCase {
    const char* what;
    std::string codes, attrs;
    std::function<void(const TFld&, TStructDef&)> check;
};

// Each entry loads a form with the single field x in DC 1, so a check can name exact results such
// as PrimaryFields "x" or DynamicLabels "lblx".
TEST(StructDefLoad, FieldCodesDecodeByTheirRules) {
    const std::vector<FieldCase> cases = {
        {"mandatory caption gets a star", "<a2>Amount</a2><a9>False</a9>", "",
         [](const TFld& f, TStructDef&) {
             // The star marks a field that must be filled: a9 is not "True", so Empty is false.
             // Both the caption and the display name carry it.
             EXPECT_EQ(f.Caption, "Amount*");
             EXPECT_EQ(f.DispName, "Amount*");
             EXPECT_FALSE(f.Empty);
         }},
        {"empty caption shows the name", "<a2></a2><a9>False</a9>", "",
         [](const TFld& f, TStructDef&) {
             // An empty caption gets no star even on a mandatory field, and the display name falls
             // back to the field name.
             EXPECT_EQ(f.Caption, "");
             EXPECT_EQ(f.DispName, "x");
         }},
        {"optional field keeps its caption", "<a2>Amount</a2><a9>True</a9>", "",
         [](const TFld& f, TStructDef&) {
             EXPECT_EQ(f.Caption, "Amount");
             EXPECT_TRUE(f.Empty);
         }},
        {"a9 in lower case is not True", "<a2>A</a2><a9>true</a9>", "",
         [](const TFld& f, TStructDef&) { EXPECT_FALSE(f.Empty); }},
        {"data type letter", "<a3>numeric</a3>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.DataType, "n"); }},
        {"date type", "<a3>Date/Time</a3>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.DataType, "d"); }},
        {"text type", "<a3>Text</a3>", "", [](const TFld& f, TStructDef&) { EXPECT_EQ(f.DataType, "t"); }},
        {"a15 absent: no duplicates", "", "",
         [](const TFld& f, TStructDef& s) {
             // The rule is inverted: unless a15 is exactly "True", the field refuses duplicates
             // and its name is added to the form's PrimaryFields. A missing code therefore gives
             // the strict result.
             EXPECT_TRUE(f.NoDuplicate);
             EXPECT_EQ(s.PrimaryFields, "x");
         }},
        {"a15 True allows duplicates", "<a15>True</a15>", "",
         [](const TFld& f, TStructDef& s) {
             EXPECT_FALSE(f.NoDuplicate);
             EXPECT_EQ(s.PrimaryFields, "");
         }},
        {"a15 true (lower case) is the inverse rule's false", "<a15>true</a15>", "",
         [](const TFld& f, TStructDef&) { EXPECT_TRUE(f.NoDuplicate); }},
        {"saved value takes the DC table and may be enciphered", "<a12>True</a12>", " encrypted=\"T\"",
         [](const TFld& f, TStructDef&) {
             // A saved field takes the table of its DC, here t1 from kDc1. Encryption needs both
             // the saved value and the exact attribute value "T".
             EXPECT_TRUE(f.SaveValue);
             EXPECT_EQ(f.Tablename, "t1");
             EXPECT_TRUE(f.EncryptValue);
         }},
        {"encrypted needs a saved value", "<a12>False</a12>", " encrypted=\"T\"",
         [](const TFld& f, TStructDef&) {
             // Without a saved value the table name stays empty and the encrypted attribute has no
             // effect.
             EXPECT_EQ(f.Tablename, "");
             EXPECT_FALSE(f.EncryptValue);
         }},
        {"encrypted t is not T", "<a12>True</a12>", " encrypted=\"t\"",
         [](const TFld& f, TStructDef&) { EXPECT_FALSE(f.EncryptValue); }},
        {"dbdecimal raised to Dec", "<a3>Numeric</a3><a5>4</a5>", " dbdecimal=\"2\"",
         [](const TFld& f, TStructDef&) {
             // DBDec is never left between 0 and Dec: a dbdecimal of 2 is raised to the 4 of a5,
             // while 6 stays 6 in the next case. A missing attribute gives 0 and is not raised.
             EXPECT_EQ(f.Dec, 4);
             EXPECT_EQ(f.DBDec, 4);
         }},
        {"dbdecimal above Dec stays", "<a3>Numeric</a3><a5>4</a5>", " dbdecimal=\"6\"",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.DBDec, 6); }},
        {"no dbdecimal gives 0", "<a3>Numeric</a3><a5>4</a5>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.DBDec, 0); }},
        {"custom decimals follow qodecimal", "<a3>Numeric</a3><a5>4</a5>", " customdecimal=\"T\"",
         [](const TFld& f, TStructDef&) {
             // Dec comes from the session's qodecimal, set to 3 in the loop below, and CurDec
             // keeps the 4 written in a5.
             EXPECT_TRUE(f.CustomDecimal);
             EXPECT_EQ(f.Dec, 3);
             EXPECT_EQ(f.CurDec, 4);
         }},
        {"custom decimals only for numbers", "<a5>4</a5>", " customdecimal=\"T\"",
         [](const TFld& f, TStructDef&) {
             // The field is of type Character, so the attribute is ignored and a5 stays in force.
             EXPECT_FALSE(f.CustomDecimal);
             EXPECT_EQ(f.Dec, 4);
         }},
        {"a67 TRUE makes a tab stop", "<a10>True</a10><a67>TRUE</a67>", "",
         [](const TFld& f, TStructDef&) { EXPECT_TRUE(f.Tabstop); }},
        {"a67 False clears it", "<a67>False</a67>", "",
         [](const TFld& f, TStructDef&) { EXPECT_FALSE(f.Tabstop); }},
        {"a67 empty on read-only", "<a10>True</a10><a67></a67>", "",
         [](const TFld& f, TStructDef&) { EXPECT_FALSE(f.Tabstop); }},
        {"a67 empty on editable", "<a67></a67>", "",
         [](const TFld& f, TStructDef&) { EXPECT_TRUE(f.Tabstop); }},
        {"a67 other text behaves as empty", "<a10>True</a10><a67>yes</a67>", "",
         [](const TFld& f, TStructDef&) { EXPECT_FALSE(f.Tabstop); }},
        {"a49 known pattern kept as written", "<a49>IsEmail</a49>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.Pattern, "IsEmail"); }},
        {"a49 unknown pattern dropped", "<a49>email</a49>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.Pattern, ""); }},
        {"a49 isurl", "<a49>isurl</a49>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.Pattern, "isurl"); }},
        {"password character", "<a50>*x</a50>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.pwchar, '*'); }},
        {"no password character", "<a50></a50>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.pwchar, '\0'); }},
        {"older mode wording to be entered", "<a6>To be entered</a6>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.ModeofEntry, "accept"); }},
        {"to be calculated", "<a6>to be calculated</a6>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.ModeofEntry, "calculate"); }},
        {"from list", "<a6>From List</a6><a17>True</a17>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.ModeofEntry, "select"); }},
        {"from anything is fill", "<a6>From master</a6>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.ModeofEntry, "fill"); }},
        {"a source key is select", "<a6>From master</a6><a17>True</a17>", "",
         [](const TFld& f, TStructDef&) {
             // The same a6 text without a17 gives "fill" in the case before; the source key alone
             // turns it into "select".
             EXPECT_EQ(f.ModeofEntry, "select");
             EXPECT_TRUE(f.SourceKey);
         }},
        {"check list with separator", "<a31 ctype=\"Check list\" sep=\"|\"/>", "",
         [](const TFld& f, TStructDef&) {
             // CommaSelection is true here because sep names a separator; without sep the
             // separator becomes a comma and the flag stays off.
             EXPECT_EQ(f.ComponentType, "cl");
             EXPECT_TRUE(f.cl_multiselect);
             EXPECT_EQ(f.Separator, "|");
             EXPECT_TRUE(f.CommaSelection);
         }},
        {"check list without separator", "<a31 ctype=\"Check list\"/>", "",
         [](const TFld& f, TStructDef&) {
             EXPECT_EQ(f.Separator, ",");
             EXPECT_FALSE(f.CommaSelection);
         }},
        {"check box", "<a31 ctype=\"Check box\" sep=\"|\"/>", "",
         [](const TFld& f, TStructDef&) {
             // Only the check list takes sep from the element: the check box is given "|" and
             // still ends up with a comma.
             EXPECT_EQ(f.ComponentType, "cb");
             EXPECT_EQ(f.Separator, ",");
             EXPECT_FALSE(f.CommaSelection);
             EXPECT_FALSE(f.cl_multiselect);
         }},
        {"radio group takes its kind", "<a31 ctype=\"Radio group\" type=\"vertical\" color=\"clRed\"/>", "",
         [](const TFld& f, TStructDef&) {
             EXPECT_EQ(f.ComponentType, "rg");
             EXPECT_EQ(f.Kind, "vertical");
             EXPECT_EQ(f.ColorStr, "clRed");
         }},
        {"radio button", "<a31 ctype=\"Radio button\"/>", "",
         [](const TFld& f, TStructDef&) { EXPECT_EQ(f.ComponentType, "rb"); }},
        {"unknown component type", "<a31 ctype=\"Slider\" font=\"Arial,8,,\"/>", "",
         [](const TFld& f, TStructDef&) {
             // An unknown ctype leaves the component type empty but still sets the comma
             // separator, whereas an element with no ctype leaves the separator empty, as the next
             // case shows.
             EXPECT_EQ(f.ComponentType, "");
             EXPECT_EQ(f.Separator, ",");
             EXPECT_EQ(f.FontStr, "Arial,8,,");
         }},
        {"no ctype, empty font", "<a31 font=\",,,\"/>", "",
         [](const TFld& f, TStructDef&) {
             EXPECT_EQ(f.Separator, "");
             // A font text of nothing but commas counts as no font.
             EXPECT_EQ(f.FontStr, "");
         }},
        {"display total child", "<disptot>True</disptot>", "",
         [](const TFld& f, TStructDef&) { EXPECT_TRUE(f.DisplayTotal); }},
        {"selection window", "<a7><a20>300</a20><a21>200</a21><a18>cf</a18></a7>", "",
         [](const TFld& f, TStructDef&) {
             // The width is kept as text but the height is converted to a number, so a21 has to
             // hold an integer or the form is refused.
             EXPECT_EQ(f.sgwidth, "300");
             EXPECT_EQ(f.sgheight, 200);
             EXPECT_EQ(f.CField, "cf");
         }},
        {"search column from scol", "<a6>Select</a6><a7><a26 scol=\"3\" table=\"tt\">code</a26></a7>", "",
         [](const TFld& f, TStructDef&) {
             // The table attribute is read only for a source key, so Sourcetable and SelType stay
             // empty and the column comes from scol.
             EXPECT_EQ(f.searchcol, 3);
             EXPECT_EQ(f.Sourcetable, "");
             EXPECT_EQ(f.SelType, "");
         }},
        {"source key reads the table",
         "<a6>Select</a6><a17>True</a17><a7><a26 scol=\"3\" table=\"tt\" stype=\"iview\">code</a26></a7>", "",
         [](const TFld& f, TStructDef&) {
             // With a17 set, the same scol of 3 is passed over: the search column is 1 and the
             // table name is taken instead.
             EXPECT_EQ(f.searchcol, 1);
             EXPECT_EQ(f.Sourcetable, "tt");
             EXPECT_EQ(f.SelType, "t");
         }},
        {"multi-select query", "<a6>Select</a6><a7><a22 mulselect=\"true\">select a from b</a22></a7>", "",
         [](const TFld& f, TStructDef&) {
             // mulselect turns on multiple selection with a comma separator. The query stands
             // directly in a22 and still arrives as one line.
             EXPECT_TRUE(f.cl_multiselect);
             EXPECT_EQ(f.Separator, ",");
             ASSERT_TRUE(f.SQL);
             EXPECT_EQ(f.SQL->Count(), 1);
             EXPECT_TRUE(f.QSelect);
             EXPECT_FALSE(f.HasParams);
         }},
        {"empty a22 leaves no query", "<a6>Select</a6><a7><a22/></a7>", "",
         [](const TFld& f, TStructDef&) {
             // Both members stay null for an empty query, so code that uses a select field has to
             // test them first.
             EXPECT_FALSE(f.SQL);
             EXPECT_FALSE(f.QSelect);
         }},
        {"dynamic filter pick list",
         "<a6>Select</a6><a7><a22><l>select name, code from c where {dynamicfilter "
         "name,code~Name}</l></a22></a7>",
         "",
         [](const TFld& f, TStructDef& s) {
             // The part before "~" lists the fields and the part after it their captions, matched
             // by position. "name,code~Name" has one caption for two fields, so name gets "Name"
             // and code falls back to its own name.
             EXPECT_TRUE(f.txtSelection);
             EXPECT_TRUE(f.DynamicParams);
             EXPECT_EQ(f.SelType, "p");
             EXPECT_TRUE(s.HasPickListFlds);
             ASSERT_TRUE(f.pickfields);
             EXPECT_EQ(f.pickfields->Text(), "name,code\r\n");
             EXPECT_EQ(f.pickcaptions->Text(), "Name\r\ncode\r\n");
             EXPECT_FALSE(f.WordSearch);
         }},
        {"dynamic filter by word",
         "<a6>Select</a6><a7><a22 txt=\"t\">select n from c where {dynamicfilterword n~N}</a22></a7>", "",
         [](const TFld& f, TStructDef&) {
             // The word form of the filter differs from the plain one in setting WordSearch; the
             // field list is split in the same way.
             EXPECT_TRUE(f.WordSearch);
             EXPECT_EQ(f.pickfields->Text(), "n\r\n");
         }},
        {"search and display details", "<a64><l>select 1</l><l>from x</l></a64><a65></a65>", "",
         [](const TFld& f, TStructDef&) {
             // Each l element becomes one line of the query, while an empty a65 leaves
             // displaydetail null instead of creating an empty list.
             ASSERT_TRUE(f.SearchSQL);
             EXPECT_EQ(f.SearchSQL->Count(), 2);
             EXPECT_FALSE(f.displaydetail);
         }},
        {"detail structure", "<a60><a61> det </a61><a62 cond=\"a=1\"><f1 tfld=\" g1 \"/></a62></a60>", "",
         [](const TFld& f, TStructDef& s) {
             // The spaces around "det" and "g1" are trimmed. A map line pairs the child's element
             // name with its tfld value, so <f1 tfld=" g1 "/> gives "f1=g1". The form notes the DC
             // of the field, here 1, in MastFrameNos.
             EXPECT_EQ(f.DetTransid, "det");
             EXPECT_EQ(f.DetCondition, "a=1");
             ASSERT_TRUE(f.detmap);
             EXPECT_EQ(f.detmap->Text(), "f1=g1\r\n");
             EXPECT_TRUE(s.HasDetStruct);
             EXPECT_EQ(s.MastFrameNos, "1");
         }},
        {"a62 without a61 is not read", "<a60><a62 cond=\"a=1\"/></a60>", "",
         [](const TFld& f, TStructDef& s) {
             // a61 names the detail structure, and without it the condition next to it is ignored.
             EXPECT_EQ(f.DetCondition, "");
             EXPECT_FALSE(s.HasDetStruct);
         }},
        {"dynamic label", "<a2>Total {cur}</a2>", "",
         [](const TFld&, TStructDef& s) { EXPECT_EQ(s.DynamicLabels, "lblx"); }},
        {"field type and mask", "<a48>99</a48><a51>hint</a51>", " fieldtype=\"money\"",
         [](const TFld& f, TStructDef&) {
             EXPECT_EQ(f.CustType, "money");
             EXPECT_EQ(f.Mask, "99");
             EXPECT_EQ(f.Hint, "hint");
         }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each entry gives each one its own start folder, so a cache file
        // written for field x cannot feed the next entry. It is declared before the model, which
        // is therefore destroyed first.
        ModelSession s;
        // Must be set before the model loads, because custom decimals are resolved during loading.
        s.gf().qodecimal = 3;
        TStructDef m(*s.provider, "f", "", "", Doc(Form(Field("x", c.codes, c.attrs))));
        // The check below takes a reference to the first field, so the test has to stop if there
        // is none.
        ASSERT_EQ(m.flds.size(), 1u);
        c.check(*m.flds[0], m);
    }
}

// The a14 here holds an element and not plain text. Loading goes on with the expr attribute and
// leaves one line in the error log, which starts with the "LOG" that ModelSession sets as
// Qop_logstr.
TEST(StructDefLoad, ValidateExpressionHoldingElementsFallsBackToItsAttribute) {
    ModelSession s;
    TStructDef m(*s.provider, "f", "", "", Doc(Form(Field("x", "<a14 expr=\"x>0\"><l>x</l></a14>"))));
    EXPECT_EQ(m.flds[0]->cvalexp, "x>0");
    EXPECT_EQ(s.ErrorLines("LOG\\uStructDef\\xloadfield - "), 1);
}

// header is placed inside the f element after a1, and rootAttrs is joined to the root tag, so it
// has to start with a space.
struct HeaderCase {
    const char* what;
    std::string header, rootAttrs;
    std::function<void(TStructDef&)> check;
};

TEST(StructDefLoad, HeaderCodesDecodeByTheirRules) {
    const std::vector<HeaderCase> cases = {
        {"a18 true is off", "<a18>true</a18>", "", [](TStructDef& m) { EXPECT_FALSE(m.attach); }},
        {"a18 True is on", "<a18>True</a18>", "", [](TStructDef& m) { EXPECT_TRUE(m.attach); }},
        {"peg and amendment are exactly true", "", " peg=\"true\" amendment=\"True\"",
         [](TStructDef& m) {
             // The two attributes have the same rule, and the case shows both sides of it: "true"
             // switches peg on, "True" leaves amendment off.
             EXPECT_TRUE(m.isPegAttached);
             EXPECT_FALSE(m.IsAmendmentEnabled);
         }},
        {"every user tracked, all fields", "<a6 tchng=\"n\" track=\"t\" ausers=\"t\" aflds=\"t\"/>", "",
         [](TStructDef& m) {
             // ausers="t" tracks any user, so no list is needed, and aflds="t" takes in all
             // fields. tchng="n" leaves track_chng off without affecting track.
             EXPECT_TRUE(m.track);
             EXPECT_TRUE(m.TrackAllFields);
             EXPECT_FALSE(m.track_chng);
         }},
        {"tracked user group, listed fields",
         "<a6 tchng=\"Y\" track=\"t\"><a21><l>SALES</l></a21><a22><l>a</l><l>b</l></a22></a6>", "",
         [](TStructDef& m) {
             // The session runs as alice of group sales, and the listed "SALES" matches the group
             // without regard to case. a22 then names the tracked fields, one per line.
             EXPECT_TRUE(m.track_chng);
             EXPECT_TRUE(m.track);
             EXPECT_FALSE(m.TrackAllFields);
             EXPECT_EQ(m.TrackFieldsList.Text(), "a\r\nb\r\n");
         }},
        {"untracked user", "<a6 track=\"t\" aflds=\"t\"><a21><l>bob</l></a21></a6>", "",
         [](TStructDef& m) {
             // Neither alice nor sales is listed, so tracking is off and aflds is not applied
             // either.
             EXPECT_FALSE(m.track);
             EXPECT_FALSE(m.TrackAllFields);
         }},
        {"tracking needs track t", "<a6 track=\"T\" ausers=\"t\"/>", "",
         [](TStructDef& m) { EXPECT_FALSE(m.track); }},
        {"search condition and schema", "<a19><l>  x = 1 </l></a19><a24> s1 </a24><a17>p</a17>", "",
         [](TStructDef& m) {
             // Both texts are trimmed. treetables joins the form name and the a17 text without a
             // separator ("f" and "p" give "fp"), and the schema is put before the DC table to
             // give "s1.t1".
             EXPECT_EQ(m.SearchCond, "x = 1");
             EXPECT_EQ(m.SchemaName, "s1");
             EXPECT_EQ(m.treetables, "fp");
             EXPECT_EQ(m.tables, "s1.t1");
         }},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSession s;
        // Built by hand and not with Form, since the root attributes and the inside of the header
        // vary. The header has no a2 here.
        const std::string doc =
            "<root" + c.rootAttrs + "><f cat=\"tstruct\"><a1>f</a1>" + c.header + "</f>" + kDc1 + "</root>";
        TStructDef m(*s.provider, "f", "", "", Doc(doc));
        c.check(m);
    }
}

// The four flags are the expected AllowAddRow, AllowDeleteRow, Popup and AsGrid, in that order.
struct DcCase {
    const char* what;
    std::string codes;
    bool add, del, popup, grid;
};

TEST(StructDefLoad, DcCodesDecodeByTheirRules) {
    // a26 and a27 share one rule: an absent, empty or blank code allows the action, and otherwise
    // only the exact text "True" does. a6 is stricter, as it must be present with a value, so each
    // entry carries one.
    const std::vector<DcCase> cases = {
        {"a26 and a27 empty allow", "<a26></a26><a27> </a27><a6>True</a6>", true, true, false, true},
        {"absent allow", "<a6>False</a6>", true, true, false, false},
        {"False forbids", "<a26>False</a26><a27>False</a27><a6>False</a6>", false, false, false, false},
        {"true (lower case) forbids", "<a26>true</a26><a27>True</a27><a6>true</a6>", false, true, false,
         false},
        {"pop T is not a pop-up", "<a9 pop=\"T\"/><a6>True</a6>", true, true, false, true},
    };
    for (const DcCase& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSession s;
        TStructDef m(
            *s.provider, "f", "", "",
            Doc(std::string("<root>") + kHeader + "<dc1 cat=\"dc\"><a3>1</a3>" + c.codes + "</dc1></root>"));
        ASSERT_EQ(m.frames.size(), 1u);
        const TFrm& d = *m.frames[0];
        EXPECT_EQ(d.AllowAddRow, c.add);
        EXPECT_EQ(d.AllowDeleteRow, c.del);
        EXPECT_EQ(d.Popup, c.popup);
        EXPECT_EQ(d.AsGrid, c.grid);
        // No entry has a field, so the DC counts as read-only and has no first field; StartIndex
        // is -1 and must not be used as an index.
        EXPECT_TRUE(d.ReadOnly);
        EXPECT_EQ(d.StartIndex, -1);
    }
}

TEST(StructDefLoad, FillGridAddRowsModes) {
    // The text is trimmed but compared with regard to case: " Append rows to grid " gives 3, while
    // "append rows to grid" falls to the default 1. Empty and unknown texts also give 1, and only
    // the "Initialize" text gives 2.
    const std::vector<std::pair<std::string, int>> cases = {{"Append selected rows to grid", 3},
                                                            {"append rows to grid", 1},
                                                            {" Append rows to grid ", 3},
                                                            {"Initialize grid and add", 2},
                                                            {"", 1},
                                                            {"Add only when grid is empty", 1},
                                                            {"Something else", 1}};
    for (const auto& [text, mode] : cases) {
        SCOPED_TRACE(text);
        ModelSession s;
        TStructDef m(*s.provider, "f", "", "",
                     Doc(Form("<g1 cat=\"fillgrid\"><a6>dc2</a6><a18>" + text + "</a18></g1>")));
        ASSERT_EQ(m.fgs.size(), 1u);
        EXPECT_EQ(m.fgs[0]->AddRows, mode);
        EXPECT_FALSE(m.fgs[0]->q);
        // The number is taken from the name "dc2", although the form has only DC 1. A missing
        // source DC gives 0.
        EXPECT_EQ(m.fgs[0]->TargetFrame, 2);
        EXPECT_EQ(m.fgs[0]->SourceFrame, 0);
    }
}

TEST(StructDefLoad, InvalidDefinitionsAreRefusedNamingElementAndRule) {
    // Each pair holds a document and a piece of the expected message. An empty piece is found in
    // any text, so the <other/> entry checks only the exception type. The entries that lack a5 or
    // a7 write the field out by hand, because Field would add those codes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<root/>", "first child of the root must be the header"},
        {"<root><dc1 cat=\"dc\"><a3>1</a3><a6>False</a6></dc1></root>", "header"},
        {"<other/>", ""},
        {std::string("<root>") + kHeader + "<dc1 cat=\"dc\"><a3>one</a3><a6>False</a6></dc1></root>",
         "DC \"dc1\": a3 (FrameNo) must hold an integer"},
        {std::string("<root>") + kHeader + "<dc1 cat=\"dc\"><a3>1</a3><a6></a6></dc1></root>",
         "DC \"dc1\": a6 (AsGrid) must not be empty"},
        {std::string("<root>") + kHeader + Field("x", "") + kDc1 + "</root>",
         "field \"x\" comes before any DC"},
        {Form(Field("x", "<a3></a3>")), "field \"x\": a3 (DataType) must not be empty"},
        {Form(Field("x", "<a4>abc</a4>")), "field \"x\": a4 (DataWidth) must hold an integer"},
        {Form("<x cat=\"field\"><a1>x</a1><a3>C</a3><a4>1</a4><a7/></x>"), "field \"x\": a5 (Decimal)"},
        {Form("<x cat=\"field\"><a1>x</a1><a3>C</a3><a4>1</a4><a5>0</a5></x>"),
         "field \"x\": the a7 (Details)"},
        {Form(Field("x", "", " dbdecimal=\"two\"")), "field \"x\": attribute dbdecimal must hold an integer"},
        {Form(Field("x", "<a7><a21>tall</a21></a7>")), "field \"x\": a7/a21 must hold an integer"},
    };
    for (const auto& [xml, message] : cases) {
        SCOPED_TRACE(xml);
        ModelSession s;
        // Gives the session a rule node, so that the last check can see it cleared even though the
        // constructor throws.
        s.gf().QoRuleNode = Doc("<qorules><allowempty/></qorules>").DocumentElement();
        try {
            TStructDef m(*s.provider, "f", "", "", Doc(xml));
            // Reached only when the constructor returns, which means that the invalid document was
            // accepted.
            ADD_FAILURE() << "loaded";
        } catch (const EStructDefError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(s.gf().QoRuleNode) << "a failed model still clears the session's rules";
    }
}

TEST(StructDefLoad, HeaderOnlyDocumentLoadsEmpty) {
    ModelSession s;
    // The name and caption passed here differ from those in the header on purpose: the document
    // wins, and the model ends up as "f" with caption "Form".
    TStructDef m(*s.provider, "x", "cap", "", Doc(std::string("<root>") + kHeader + "</root>"));
    EXPECT_TRUE(m.frames.empty());
    EXPECT_TRUE(m.flds.empty());
    EXPECT_TRUE(m.fgs.empty());
    EXPECT_EQ(m.PrimaryFields, "");
    EXPECT_EQ(m.framenames, "");
    EXPECT_EQ(m.tables, "");
    EXPECT_EQ(m.Transid, "f");
    EXPECT_EQ(m.Caption, "Form");
    EXPECT_FALSE(m.QuickDataFlag);
}

// ---------------------------------------------------------------------------------------------------
// A realistic form

class SalesForm : public ::testing::Test {
protected:
    // The model needs the session's provider, so s has to stay declared before m: it is then built
    // first and destroyed last. GoogleTest makes a new fixture for each test, so a test may change
    // m freely.
    SalesForm() : m(*s.provider, "sales", "", "", Doc(Fixture("sales.xml"))) {}
    ModelSession s;
    TStructDef m;
    // For names that the form holds, in any case. Where a missing field is the expected result,
    // call m.GetField and compare with nullptr.
    const TFld& F(const std::string& name) {
        pFld f = m.GetField(name);
        EXPECT_TRUE(f) << name;
        return *f;
    }
};

TEST_F(SalesForm, HeaderAndRoot) {
    EXPECT_EQ(m.Transid, "sales");
    EXPECT_EQ(m.Caption, "Sales invoice");
    EXPECT_EQ(m.tree, "t1");
    EXPECT_EQ(m.primaryfield, "docno");
    EXPECT_TRUE(m.isPegAttached);
    EXPECT_FALSE(m.IsAmendmentEnabled);
    EXPECT_TRUE(m.QuickDataFlag);
    // Tracking depends on the user as well as the form: the session's group sales is in the
    // tracked list of the fixture.
    EXPECT_TRUE(m.track);
    EXPECT_TRUE(m.track_chng);
    EXPECT_EQ(m.TrackFieldsList.Text(), "amount\r\nqty\r\n");
    EXPECT_EQ(m.DocDateField, "docdate");
    EXPECT_EQ(m.savecontrol, "savectl");
    EXPECT_EQ(m.delcontrol, "delctl");
    EXPECT_EQ(m.treetables, "sales,region");
    // A failure of this joined check does not tell which flag is off; split it to find out.
    EXPECT_TRUE(m.attach && m.ListView && m.WorkFlow && m.HasWorkFlow && m.Traceability);
    EXPECT_FALSE(m.sdraft);
    EXPECT_EQ(m.SearchCond, "customer = :c");
}

TEST_F(SalesForm, DcRangesOrderAndTables) {
    ASSERT_EQ(m.frames.size(), 3u);
    ASSERT_EQ(m.flds.size(), 16u);
    EXPECT_EQ(m.fcount, 16);
    EXPECT_EQ(m.framecount, 3);
    // Each DC starts where the one before it ends: 0 + 8 = 8, 8 + 5 = 13, and 13 + 3 = 16, the
    // number of fields.
    const int starts[] = {0, 8, 13}, counts[] = {8, 5, 3};
    for (size_t i = 0; i < 3; ++i) {
        const TFrm& d = *m.frames[i];
        EXPECT_EQ(d.FrameNo, static_cast<int>(i) + 1);
        EXPECT_EQ(d.StartIndex, starts[i]);
        EXPECT_EQ(d.FieldCount, counts[i]);
        for (int k = 0; k < d.FieldCount; ++k) {
            // The fields of a DC lie next to each other in flds, so StartIndex + k reaches them
            // all. orderno starts again at 1 in each DC.
            const TFld& f = *m.flds[static_cast<size_t>(d.StartIndex + k)];
            EXPECT_EQ(f.FrameNo, d.FrameNo);
            EXPECT_EQ(f.orderno, k + 1);
            EXPECT_EQ(f.AsGrid, d.AsGrid);
            EXPECT_FALSE(f.DispName.empty());
            // The rule of the dbdecimal cases, checked on every field of the form: no database
            // decimals given, or at least as many as are shown.
            EXPECT_TRUE(f.DBDec == 0 || f.DBDec >= f.Dec);
        }
    }
    EXPECT_EQ(m.TableList.Text(), "inv=N,1,0,7\r\ninvdet=G,2,8,12\r\ninvbatch=G,3,13,15\r\n");
    // The schema name is put before each table, while TableList and PrimaryTable keep the bare
    // names.
    EXPECT_EQ(m.tables, "sales.inv,sales.invdet,sales.invbatch");
    EXPECT_EQ(m.PrimaryTable, "inv");
    EXPECT_EQ(m.framenames, "dc1,dc2,dc3");
    // One letter for each DC, "t" for a grid: DC 1 is plain and DCs 2 and 3 are grids, in line
    // with N, G, G in TableList.
    EXPECT_EQ(m.gridstring, "ftt");
    EXPECT_EQ(m.PrimaryFields, "docno,item");
    EXPECT_FALSE(m.frames[0]->ReadOnly);
    EXPECT_EQ(m.frames[0]->LastFieldNo, 6);
    EXPECT_EQ(m.LastFieldNo, 15);
    EXPECT_EQ(m.frames[0]->ActRowDeps, "dc2");
    EXPECT_EQ(m.frames[1]->caption, "Lines");
    EXPECT_FALSE(m.frames[1]->AllowAddRow);
    EXPECT_TRUE(m.frames[1]->AllowEmpty);
    EXPECT_EQ(m.GetField("iframes"), nullptr);
}

TEST_F(SalesForm, OldFieldsImagesAndAutoNumbers) {
    EXPECT_EQ(m.oldfields.Text(), "oldrate\r\n");
    EXPECT_EQ(m.oldfieldslist, "");
    // Each line pairs a field name with a letter for its kind of image; the two fields here have
    // different letters.
    EXPECT_EQ(m.ImgFldList.Text(), "dc2_image=c\r\nphoto=i\r\n");
    EXPECT_EQ(m.NoEmptyImgFlds, "photo");
    EXPECT_TRUE(m.HasImage);
    EXPECT_TRUE(m.HasViewImgFlds);
    EXPECT_FALSE(m.HasImgPath);
    // The upper-case name checks on the way that look-ups ignore case.
    const TFld& docno = F("DOCNO");
    EXPECT_TRUE(m.HasAutoGenFields);
    EXPECT_TRUE(docno.SequenceNode);
    ASSERT_TRUE(docno.prefixflds);
    // The automatic number is built with the value of branch, so branch is recorded as a prefix
    // field of docno.
    EXPECT_EQ(docno.prefixflds->Text(), "branch\r\n");
    EXPECT_FALSE(docno.Tabstop);
    EXPECT_FALSE(F("docdate").Tabstop);
    EXPECT_TRUE(F("customer").Tabstop);
    EXPECT_EQ(F("amount").DBDec, 4);
    EXPECT_TRUE(F("amount").CustomDecimal);
    EXPECT_EQ(F("amount").Caption, "Amount*");
}

TEST_F(SalesForm, SourcesOfSelectAndFillFields) {
    const TFld& c = F("customer");
    ASSERT_TRUE(c.SQL);
    // Two lines of one query, not two queries.
    EXPECT_EQ(c.SQL->Count(), 2);
    ASSERT_TRUE(c.QSelect);
    EXPECT_TRUE(c.HasParams);
    EXPECT_FALSE(c.DynamicParams);
    EXPECT_EQ(c.Separator, ";");
    EXPECT_EQ(c.SourceField, "name");
    EXPECT_EQ(c.SourceTransid, "cust");
    EXPECT_EQ(c.SelType, "s");
    EXPECT_EQ(c.searchcol, 2);
    EXPECT_TRUE(c.Autoselect && c.Refresh);
    EXPECT_FALSE(c.HasHyperLink);
    EXPECT_TRUE(F("item").HasHyperLink);
    const TFld& credit = F("credit");
    // credit is filled through customer: LinkField names the field on this form, and SourceField
    // and Sourcetable say where the value comes from.
    EXPECT_EQ(credit.LinkField, "customer");
    EXPECT_EQ(credit.SourceField, "creditlimit");
    EXPECT_EQ(credit.Sourcetable, "customers");
    EXPECT_TRUE(credit.Suggestive);
    const TFld& b = F("branch");
    EXPECT_EQ(b.SelType, "l");
    EXPECT_TRUE(b.FromList);
    EXPECT_EQ(b.searchcol, 0);
    EXPECT_TRUE(b.Autoselect);
    ASSERT_TRUE(b.QSelect);
    EXPECT_EQ(b.QSelect->CDS->RecordCount(), 3);
    // The position of the dataset after loading is not relied on, so the test goes to the first
    // row before it reads.
    b.QSelect->CDS->First();
    EXPECT_EQ(b.QSelect->CDS->Fields(0).AsString(), "North");
    EXPECT_EQ(b.ComponentType, "rg");
    EXPECT_EQ(b.Kind, "horizontal");
    EXPECT_FALSE(F("rate").QSelect);
}

TEST_F(SalesForm, DependencyListsInTextAndElementForm) {
    const TFld& c = F("customer");
    ASSERT_TRUE(c.Dependents);
    // The types are read by position: credit goes with "e", 2 with "d" and amount with "s". The
    // "d" entry is a DC number and not a field, which is why DepFrames is "2" and GetPopParents(2)
    // names customer.
    EXPECT_EQ(c.Dependents->Text(), "credit\r\n2\r\namount\r\n");
    EXPECT_EQ(c.DependentTypes, "eds");
    EXPECT_EQ(c.DepFrames, "2");
    ASSERT_TRUE(c.deps);
    // The list exists but is empty, whereas item below has no Dependents list at all; a caller has
    // to tell null from empty.
    EXPECT_EQ(c.deps->Count(), 0);
    EXPECT_EQ(m.GetPopParents(2), "customer");

    const TFld& item = F("item");
    EXPECT_FALSE(item.Dependents);
    ASSERT_TRUE(item.deps);
    // The list also takes in what its own entries lead to: amount is here through qty, as
    // GetParents names only qty as its parent. item and qty depend on each other, yet neither list
    // contains its own field, so the cycle ends.
    EXPECT_EQ(item.deps->Text(), "qty\r\n#dc2\r\n$3\r\n~lbltotal\r\namount\r\n");
    const TFld& qty = F("qty");
    EXPECT_EQ(qty.deps->Text(), "amount\r\nitem\r\n#dc2\r\n$3\r\n~lbltotal\r\n");
    // Only a field's own a58 records parents.
    EXPECT_EQ(m.GetParents("qty"), "item");
    EXPECT_EQ(m.GetParents("AMOUNT"), "qty");
    EXPECT_EQ(m.GetParents("item"), "qty");
    // The "$3" entry of item stands for DC 3, and the parent is looked up under the name "dc3".
    EXPECT_EQ(m.GetParents("dc3"), "item");
    EXPECT_EQ(m.GetParents("docno"), "");

    // Grid parents: a grid field of the same DC, or any field of a pop-up DC.
    EXPECT_TRUE(F("qty").HasGridParents);
    EXPECT_TRUE(F("batch").HasGridParents);
    EXPECT_FALSE(F("credit").HasGridParents);
    EXPECT_FALSE(F("amount").HasGridParents);
    int missing = 0;
    // The DC number 2 among the dependents of customer matches no field. Loading only traces that
    // and carries on, and it does so once.
    for (const std::string& t : s.trace) missing += t == "Field 2 dependent of customer is not found";
    EXPECT_EQ(missing, 1);
}

TEST_F(SalesForm, PopGridAndFillGrid) {
    ASSERT_EQ(m.popgrids.size(), 1u);
    const TPopgrid& p = *m.popgrids[0];
    EXPECT_EQ(p.popname, "dc3");
    EXPECT_EQ(p.FrameNo, 3);
    EXPECT_EQ(p.Heading, "Batch list");
    EXPECT_EQ(p.Parent, "dc2");
    EXPECT_EQ(p.ParentFrameNo, 2);
    EXPECT_EQ(p.ParentField, "item");
    EXPECT_EQ(p.Popcond, "qty>0");
    EXPECT_EQ(p.ShowButtons, "batchbtn");
    EXPECT_TRUE(p.AutoShow && p.FirmBind && p.AutoFillFld);
    EXPECT_EQ(p.keyCols, "batch");
    ASSERT_TRUE(p.AutoFill);
    EXPECT_EQ(p.AutoFill->Text(), "batch\r\nbqty\r\n");
    EXPECT_EQ(p.DispField, "batch");
    EXPECT_EQ(p.SumFormat, "{batch}");
    EXPECT_EQ(p.Delimiter, ";");
    EXPECT_EQ(p.PopAt, 4);
    // Form, DC and field are tied together by position: the pop-up's DC, its parent DC and the
    // parent field all hold 0, the place of this pop-up in popgrids.
    EXPECT_EQ(m.frames[2]->PopIndex, 0);
    EXPECT_EQ(m.frames[1]->PopParent, 0);
    EXPECT_TRUE(F("item").IsParentField);
    EXPECT_EQ(F("item").PopIndex, 0);
    EXPECT_TRUE(F("batchbtn").IsBtnField);
    EXPECT_FALSE(F("batch").DispField);  // its element comes after the DC's

    ASSERT_EQ(m.fgs.size(), 1u);
    const TFg& g = *m.fgs[0];
    EXPECT_EQ(g.fname, "fgitems");
    EXPECT_EQ(g.name, "Pick items");
    ASSERT_TRUE(g.q);
    // The query is held in q, and SQLText stays empty, so code that wants the statement cannot
    // rely on SQLText alone.
    EXPECT_EQ(g.SQLText, "");
    EXPECT_TRUE(g.HasParams);
    EXPECT_FALSE(g.DynamicParams);
    EXPECT_EQ(g.ParamNames, "customer");
    EXPECT_EQ(g.TargetFrame, 2);
    EXPECT_EQ(g.SourceFrame, 1);
    EXPECT_EQ(g.SelectOn, "OnDoubleClick");
    EXPECT_EQ(g.FooterStr, "");
    EXPECT_EQ(g.VExp, "qty > 0");
    // The value that FillGridAddRowsModes expects for the texts that append rows.
    EXPECT_EQ(g.AddRows, 3);
    // The form field stands on the left and the query column on the right, so itemcode fills item.
    // Caps below uses the column name as its key.
    EXPECT_EQ(g.Map->Text(), "item=itemcode\r\nqty=qtyv\r\n");
    // The comma at the end belongs to the stored text, so splitting it yields an empty last part.
    EXPECT_EQ(g.colwidths, "80,40,");
    EXPECT_EQ(g.Caps->Text(), "itemcode=Item\r\n");
    EXPECT_EQ(g.Groupfield, "item");
    EXPECT_TRUE(g.MultiSelect && g.AutoShow && g.SelectAllRows);
    EXPECT_FALSE(g.FromIView || g.ValidateRow || g.ExecuteOnSave || g.firmbind);
}

TEST_F(SalesForm, FieldLookUps) {
    EXPECT_EQ(m.GetField("CUSTOMER"), m.flds[2].get());
    // DC 2 starts at index 8, and qty is its second field.
    EXPECT_EQ(m.GetFieldIndex("Qty"), 9);
    EXPECT_EQ(m.GetFieldIndex("nothere"), -1);
    // Searches the displayed caption without regard to case. Amount is mandatory, so its display
    // name ends in a star and the bare word finds nothing.
    EXPECT_EQ(m.SearchDisplayName("amount*"), m.GetField("amount"));
    EXPECT_EQ(m.SearchDisplayName("amount"), nullptr);
    EXPECT_EQ(m.GetFrame("dc2"), m.frames[1].get());
    // Only the part after the first two characters counts: "XX3" finds DC 3, and "dc12" is a valid
    // number without a DC and gives null. With no number there, as in "dc" or "dcx", the
    // conversion throws.
    EXPECT_EQ(m.GetFrame("XX3"), m.frames[2].get());
    EXPECT_EQ(m.GetFrame("dc12"), nullptr);
    EXPECT_THROW(m.GetFrame("dc"), platform::EConvertError);
    EXPECT_THROW(m.GetFrame("dcx"), platform::EConvertError);
    // DC 2 covers the indexes 8 to 12, both included. An unknown DC gives -1 from either call, so
    // test the result before indexing flds.
    EXPECT_EQ(m.GetFirstFieldIndex(2), 8);
    EXPECT_EQ(m.GetLastFieldIndex(2), 12);
    EXPECT_EQ(m.GetFirstFieldIndex(4), -1);
    EXPECT_EQ(m.GetLastFieldIndex(4), -1);
    EXPECT_EQ(m.GetFirstEnabledFldName(1), "docdate");
    EXPECT_EQ(m.GetFrameNo("bqty"), 3);
    EXPECT_EQ(m.GetFrameNo("none"), -1);
    // Loading left LastFieldNo at 15; the call works it out again from the enabled fields and gets
    // 14.
    m.SetLastEnabledFieldNo();
    EXPECT_EQ(m.LastFieldNo, 14);
}

TEST(StructDefLookUps, EdgeCasesOfDcNavigation) {
    ModelSession s;
    TStructDef m(
        *s.provider, "f", "", "",
        Doc(Form(Field("a", "<a8>True</a8>") + Field("b", "<a10>True</a10>") +
                 Field("pic", "<a3>Image</a3>") + "<dc2 cat=\"dc\"><a3>2</a3><a6>False</a6></dc2>")));
    // a is hidden through a8 and b is read-only through a10, so the search passes over both and
    // stops at the image field.
    EXPECT_EQ(m.GetFirstEnabledFldName(1), "pic");
    EXPECT_EQ(m.GetFirstEnabledFldName(2), "");
    // The form has three fields, so 42 cannot come from a search; finding it again shows that the
    // call left the value alone.
    m.LastFieldNo = 42;
    m.SetLastEnabledFieldNo();
    EXPECT_EQ(m.LastFieldNo, 42);
    EXPECT_EQ(m.frames[1]->StartIndex, -1);
    EXPECT_TRUE(m.frames[1]->ReadOnly);
    EXPECT_FALSE(m.frames[0]->ReadOnly);  // the hidden field is not read-only
}

TEST(StructDefLoad, ComparersOrderFieldLists) {
    TFld a, b;
    a.FrameNo = b.FrameNo = 1;
    a.Tablename = "B";
    b.Tablename = "a";
    a.orderno = 1;
    b.orderno = 2;
    EXPECT_EQ(CompareFldByFrameTable(&a, &b), -1);  // ordinal: "B" before "a"
    EXPECT_EQ(CompareFldByFrameOrder(&a, &b), -1);
    b.FrameNo = 0;
    // The DC number decides before the order number: a now sorts after b, although its orderno 1
    // is below 2.
    EXPECT_EQ(CompareFldByFrameOrder(&a, &b), 1);
    a.DepOrdNo = 2;
    b.DepOrdNo = 2;
    // Equal order numbers compare as 0, so the comparer alone does not fix the order of such
    // fields.
    EXPECT_EQ(CompareDepOrder(&a, &b), 0);
    b.DepOrdNo = 3;
    EXPECT_EQ(CompareDepOrder(&b, &a), 1);
}

// ---------------------------------------------------------------------------------------------------
// Select-list cache

std::string ListForm(const std::string& items) {
    // items is a run of l elements. The field is called branch because Rows and the cache paths
    // below use that name.
    return Form(Field("branch", "<a6>Select</a6><a7><a25>" + items + "</a25></a7>"));
}

int Rows(TStructDef& m) {
    return m.GetField("branch")->QSelect->CDS->RecordCount();
}

TEST(StructDefCache, FirstLoadWritesTheFileAndLaterModelsReadIt) {
    ModelSession s;
    {
        TStructDef m(*s.provider, "f", "", "", Doc(ListForm("<l>North</l><l>South</l><l>East</l>")));
        EXPECT_EQ(Rows(m), 3);
    }
    ASSERT_TRUE(platform::FileExists(s.CachePath("f", "branch")));
    EXPECT_NE(platform::ReadFileBytes(s.CachePath("f", "branch")).find("<DATAPACKET"), std::string::npos);
    // The second document has another list on purpose: three rows starting with "North" can only
    // come from the file. A changed document alone therefore does not refresh an existing cache
    // file.
    TStructDef again(*s.provider, "f", "", "", Doc(ListForm("<l>Only</l>")));
    EXPECT_EQ(Rows(again), 3);
    again.GetField("branch")->QSelect->CDS->First();
    EXPECT_EQ(again.GetField("branch")->QSelect->CDS->Fields(0).AsString(), "North");
}

TEST(StructDefCache, AFileThatIsNoDataPacketIsReplacedFromTheDocument) {
    ModelSession s;
    // The Structures folder does not exist in a new session, so it has to be created before the
    // file can be written.
    platform::ForceDirectories(platform::ExtractFilePath(s.CachePath("f", "branch")));
    platform::WriteFileBytes(s.CachePath("f", "branch"), "not a packet");
    TStructDef m(*s.provider, "f", "", "", Doc(ListForm("<l>A</l><l>B</l>")));
    EXPECT_EQ(Rows(m), 2);
    TStructDef again(*s.provider, "f", "", "", Doc(ListForm("<l>C</l>")));
    // Two rows and not one: the first model replaced the bad file with its own list A and B, and
    // this model reads that file instead of its document.
    EXPECT_EQ(Rows(again), 2);
}

TEST(StructDefCache, ServiceSessionNeitherReadsNorWritesAndStampsDcno) {
    ModelSession s;
    s.gf().IsService = true;
    // Kept in a variable because loading writes dcno into the document that was passed in, and the
    // last check reads it from there.
    TXMLDocument doc = Doc(ListForm("<l>A</l><l>B</l>"));
    TStructDef m(*s.provider, "f", "", "", doc);
    EXPECT_EQ(Rows(m), 2);
    EXPECT_FALSE(platform::FileExists(s.CachePath("f", "branch")));
    EXPECT_EQ(doc.DocumentElement().FindNode("branch").Attribute("dcno"), "1");
}

TEST(StructDefCache, NamesThatAreNoBareFileNamesSkipTheCache) {
    ModelSession s;
    // The name in the header is used for the file and not the "f" argument. Joined to
    // app/Structures/app1, it would climb two folders and put the file in app itself, where the
    // ListFiles check looks.
    TStructDef m(*s.provider, "f", "", "",
                 Doc("<root><f cat=\"tstruct\"><a1>../../evil</a1></f>" + std::string(kDc1) +
                     Field("branch", "<a6>Select</a6><a7><a25><l>A</l></a25></a7>") + "</root>"));
    // Skipping the cache does not cost the list, which is built from the document.
    EXPECT_EQ(Rows(m), 1);
    EXPECT_TRUE(platform::ListFiles(s.dir / "app").empty());
    EXPECT_FALSE(platform::DirectoryExists(s.dir / "evil_branch.cds"));
}

}  // namespace
