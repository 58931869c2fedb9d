// The import engine's comparison walks and value comparers, and the dependency recorder, on a scripted
// connection: forms are built from XML and compared in memory; the recorder's relation rows are the
// statements the connection saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uStoreDependencies.h"
#include "formula/USorvoEVAL.h"
#include "models/uEvaluatorSeam.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/models/ScriptedModelSession.h"

namespace {

using namespace platform;

// Replaces the first occurrence of `from`, so a test can vary one property of a ready-made form.
// If the text is missing, a test failure is noted and the XML comes back unchanged; the caller
// still runs on.
std::string Edited(std::string xml, const std::string& from, const std::string& to) {
    const size_t at = xml.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) xml.replace(at, from.size(), to);
    return xml;
}

// A form with one DC (table t) and plain fields; `extra` is appended to each field element.
std::string Form(const std::vector<std::string>& fields, const std::string& extra = "") {
    std::string x =
        "<root><f cat=\"tstruct\"><a1>f</a1><a2>F</a2></f><dc1 cat=\"dc\"><a1>dc1</a1><a2>D</a2>"
        "<a3>1</a3><a5>t</a5><a6>False</a6><a7>True</a7></dc1>";
    // The name goes into a1 as given but into a2 in lower case, so "A" on one side and "a" on the
    // other still carry the same a2 text.
    for (const std::string& f : fields)
        x += "<" + f + " cat=\"field\" dcno=\"1\"><a1>" + f + "</a1><a2>" + LowerCase(f) +
             "</a2><a3>Character</a3><a4>10"
             "</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15>" +
             extra + "</" + f + ">";
    return x + "</root>";
}

// A comparison under test with its callbacks wired to a log: each create, delete or shape event
// adds a line to `events`, and the helpers below turn the record's lists into plain names. The
// callbacks capture `this`, so an instance must stay where it was built.
struct Comparison : modeltest::ScriptedModelSession {
    Comparison() : diff(provider.get(), true) {
        diff.Transid = "f";
        diff.Caption = "F";
        diff.Stype = "TStruct";
        diff.CreateStructDiff();
        diff.OnCreateField = [this](pFld fd, const std::string&, const std::string&, TStringList*) {
            events.push_back("create " + fd->FieldName);
            return std::string();
        };
        diff.OnDeleteField = [this](pFld fd, const std::string&, const std::string&, TStringList*) {
            events.push_back("delete " + fd->FieldName);
            return std::string();
        };
        // Answers with `message` as it stands at the time of the call, so a test can set it after
        // construction to play the part of a refused column change. The create and delete events
        // answer with an empty text.
        diff.OnFieldBasicPropertiesChange = [this](pFld fd, const std::string&, const std::string&,
                                                   TStringList*) {
            events.push_back("shape " + fd->FieldName);
            return message;
        };
    }
    std::unique_ptr<TStructDef> Model(const std::string& xml) {
        return std::make_unique<TStructDef>(*provider, "", "", "", TXMLDocument::FromXML(xml));
    }
    // The first form is the incoming one, the second the installed one; swapping them turns
    // creations into deletions. Both models are gone when this returns, while the tests read the
    // record afterwards, so the record must not lean on them.
    void Fields(const std::string& n, const std::string& o) {
        auto nm = Model(n), om = Model(o);
        diff.CompareFields(*nm, *om);
    }
    TStructDiff& Record() { return *diff.StructDiff; }
    std::vector<std::string> Created() {
        std::vector<std::string> out;
        for (const auto& d : Record().CreatedDetailList) out.push_back(d->SName);
        return out;
    }
    std::vector<std::string> Deleted() {
        std::vector<std::string> out;
        for (const auto& d : Record().DeletedDetailList) out.push_back(d->SName);
        return out;
    }
    // Names for which the property was compared: first the equal ones, then the differing ones
    // marked with "*". The order is therefore by outcome, not by place in the form.
    std::vector<std::string> Compared(const std::string& property) {
        std::vector<std::string> out;
        for (const auto& d : Record().UnModifiedDetailList)
            if (d->SProperty == property) out.push_back(d->SName);
        for (const auto& d : Record().ModifiedDetailList)
            if (d->SProperty == property) out.push_back(d->SName + "*");
        return out;
    }
    TImportDiff diff;
    std::vector<std::string> events;
    std::string message;
};

// Each case gives two field lists and what must follow. In the first, a,c,x,y against a,b,c
// creates x and y, deletes b and compares a and c. Deletions are expected before creations, as in
// the case that swaps "new" for "old".
TEST(FormImportCompare, FieldsAreMatchedByLowerCasedName) {
    struct Case {
        std::vector<std::string> incoming, installed;
        std::vector<std::string> created, deleted, compared, events;
    } cases[] = {
        {{"a", "c", "x", "y"},
         {"a", "b", "c"},
         {"x", "y"},
         {"b"},
         {"a", "c"},
         {"delete b", "create x", "create y"}},
        {{"a", "b"}, {"a", "b", "c", "d"}, {}, {"c", "d"}, {"a", "b"}, {"delete c", "delete d"}},
        {{"A", "b"}, {"a", "B"}, {}, {}, {"a", "b"}, {}},  // a change of case alone is no change
        {{"old"}, {"new"}, {"old"}, {"new"}, {}, {"delete new", "create old"}},
        {{}, {}, {}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(JoinStrings(k.incoming, ",") + " against " + JoinStrings(k.installed, ","));
        Comparison c;
        c.Fields(Form(k.incoming), Form(k.installed));
        EXPECT_EQ(c.Created(), k.created);
        EXPECT_EQ(c.Deleted(), k.deleted);
        // Caption serves as the probe for "this pair was matched". A name without "*" also says
        // that the captions were equal, and the expected names are in lower case even for A
        // against a.
        EXPECT_EQ(c.Compared("Caption"), k.compared);
        // Fields saved on both sides are created again (an existing column stays as it is).
        std::vector<std::string> events = c.events;
        // Drops a create event when its field is among the compared ones. substr(7) cuts off
        // "create ", and the rest is lower-cased because the event carries the field name as
        // written: "create A" is looked up as "a". Delete events always stay in the list.
        std::erase_if(events, [&](const std::string& e) {
            return e.rfind("create ", 0) == 0 && std::find(k.compared.begin(), k.compared.end(),
                                                           LowerCase(e.substr(7))) != k.compared.end();
        });
        EXPECT_EQ(events, k.events);
    }
}

// The comparers take the new value first and the old one second, return true on a difference, and
// add an entry to the modified or the unmodified list. The checks read the last entry, so each
// must directly follow the call it belongs to.
TEST(FormImportCompare, ValueComparersTrimButKeepTheTexts) {
    Comparison c;
    TImportDiff& d = c.diff;
    EXPECT_FALSE(d.CompareStrValue("  Net ", "Net", "InputField", "a", "Caption"));
    EXPECT_EQ(c.Record().UnModifiedDetailList.back()->SValue, "Net");
    // Letter case counts in values, unlike in field names: "net" against "Net" is a modification.
    EXPECT_TRUE(d.CompareStrValue("net", "Net", "InputField", "a", "Caption"));
    const TModifiedDetail& m = *c.Record().ModifiedDetailList.back();
    EXPECT_EQ(m.OldValue + ">" + m.NewValue, "Net>net");
    TStringList empty, lines;
    lines.Add("x");
    // A list that is absent equals one that is empty, so no change is reported between them. A
    // list with one line against an absent one differs, and its text is recorded with the closing
    // line break.
    EXPECT_FALSE(d.CompareListValue(nullptr, &empty, "InputField", "a", "SQL"));
    EXPECT_TRUE(d.CompareListValue(&lines, nullptr, "InputField", "a", "SQL"));
    EXPECT_EQ(c.Record().ModifiedDetailList.back()->NewValue, "x\r\n");
    EXPECT_FALSE(d.CompareNodeValue(TXMLNode(), TXMLNode(), "Column", "c", "CellFont"));
    // Character 0 stands for "none set" and must be recorded as an empty text, not as a string
    // holding a zero character.
    EXPECT_TRUE(d.CompareCharValue('*', 0, "InputField", "a", "PWChar"));
    EXPECT_EQ(c.Record().ModifiedDetailList.back()->OldValue, "");
    EXPECT_FALSE(d.CompareBoolValue(true, true, "DC", "dc1", "Popup"));
    EXPECT_EQ(c.Record().UnModifiedDetailList.back()->SValue, "True");
}

// The shape is checked in the order type, width, decimals, and the first difference ends the
// check. Going from Character 10 to Numeric 12 records DataType alone; going from 10,0 to 12,2
// records Width alone. With a17 set to True the type difference is still recorded, but no shape
// event is raised.
TEST(FormImportCompare, ColumnShapeStopsAtTheFirstDifference) {
    const std::string installed = Form({"a"});
    struct Case {
        std::string incoming;
        std::vector<std::string> shape;  // the shape properties recorded modified
        bool event;
    } cases[] = {
        {Edited(installed, "<a3>Character</a3><a4>10</a4>", "<a3>Numeric</a3><a4>12</a4>"),
         {"DataType"},
         true},
        {Edited(installed, "<a4>10</a4><a5>0</a5>", "<a4>12</a4><a5>2</a5>"), {"Width"}, true},
        {Edited(installed, "<a4>10</a4><a5>0</a5>", "<a4>10</a4><a5>2</a5>"), {"Dec"}, true},
        {Edited(Edited(installed, "<a3>Character</a3>", "<a3>Numeric</a3>"), "<a15>True</a15>",
                "<a15>True</a15><a17>True</a17>"),
         {"DataType"},
         false},  // a source key
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.incoming);
        Comparison c;
        c.message = "Column[a] to be modified must be empty";
        std::vector<std::string> logged;
        c.diff.WriteLog = [&](const std::string& l) { logged.push_back(l); };
        c.Fields(k.incoming, installed);
        std::vector<std::string> shape;
        // Other properties may differ too, such as the added a17 in the last case, so the list is
        // narrowed to the shape properties before it is compared.
        for (const auto& m : c.Record().ModifiedDetailList)
            if (m->SProperty == "DataType" || m->SProperty == "Width" || m->SProperty == "Dec" ||
                m->SProperty == "DBDec")
                shape.push_back(m->SProperty);
        EXPECT_EQ(shape, k.shape);
        // The log can also hold a create event for the same field, so the shape event is counted
        // rather than the whole log compared.
        EXPECT_EQ(std::count(c.events.begin(), c.events.end(), "shape a"), k.event ? 1 : 0);
        EXPECT_EQ(c.diff.Display_Error_Message, k.event);
        if (k.event) {
            EXPECT_NE(c.diff.errmsg.find("\r\nColumn[a] to be modified must be empty\r\nStructure Name :F [f]"
                                         "\r\nTable Name :t\r\nColumn Name :a\r\nNew Width :"),
                      std::string::npos);
        }
    }
    // Without a log writer the block is not kept, yet the message is noted.
    Comparison c;
    c.message = "refused";
    // Here the width shrinks from 10 to 5, where the cases above widen it; a narrower column
    // raises the event as well.
    c.Fields(Edited(installed, "<a4>10</a4>", "<a4>5</a4>"), installed);
    EXPECT_TRUE(c.diff.Display_Error_Message);
    EXPECT_EQ(c.diff.errmsg, "");
}

// The installed form has tables t, lines; the incoming one t, notes, lines. At position 2 the
// tables differ, so notes is created and lines deleted; position 3 has no partner, so lines is
// created again. A table that merely moved is thus dropped and rebuilt, and the order of these
// events matters.
TEST(FormImportCompare, DcsArePairedByPosition) {
    Comparison c;
    std::vector<std::string> events;
    c.diff.OnCreateDC = [&](pfrm f, const std::string&, const std::string&, const std::string&,
                            TStringList*) {
        events.push_back("create " + f->TableName);
        return std::string();
    };
    c.diff.OnDeleteDC = [&](pfrm f, const std::string&, const std::string&, const std::string&,
                            TStringList*) {
        events.push_back("delete " + f->TableName);
        return std::string();
    };
    const std::string dc2 =
        "<dc2 cat=\"dc\"><a1>dc2</a1><a2>L</a2><a3>2</a3><a5>lines</a5><a6>True</a6><a7>True</a7></dc2>";
    const std::string notes =
        "<dc2 cat=\"dc\"><a1>dc2</a1><a2>N</a2><a3>2</a3><a5>notes</a5><a6>False</a6><a7>True</a7></dc2>";
    const std::string dc3 =
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>L</a2><a3>3</a3><a5>lines</a5><a6>True</a6><a7>True</a7></dc3>";
    // Replacing the closing root tag with the new element plus that tag appends a DC to the form.
    auto o = c.Model(Edited(Form({}), "</root>", dc2 + "</root>"));
    auto n = c.Model(Edited(Form({}), "</root>", notes + dc3 + "</root>"));
    c.diff.CompareDCs(*n, *o);
    EXPECT_EQ(events, (std::vector<std::string>{"create notes", "delete lines", "create lines"}));
    // dc2 exists on both sides, so its change of table does not count as a created DC; dc3 alone
    // is recorded.
    EXPECT_EQ(c.Created(), std::vector<std::string>{"dc3"});
    c.diff.CompareDCs(*o, *n);  // the last DC removed: recorded, no event
    EXPECT_EQ(c.Deleted(), std::vector<std::string>{"dc3"});
    // The reverse run adds two events to the first three, for the changed table at position 2. The
    // removed dc3 adds none, which gives 5.
    EXPECT_EQ(events.size(), 5u);
}

// Rewritten stamps come out as day/month/year with the time set to zero: "2025-12-25 10:11:12"
// becomes "25/12/2025 00:00:00". The "ms sql" stamps are read month first. A root marked PostGre,
// or with no dbtype, keeps its texts.
TEST(FormImportRowStamps, StampsOfAnotherKindOfDatabaseAreRewritten) {
    struct Case {
        const char* root;
        const char* stamps;  // createdon, importedon, updatedon afterwards
    } cases[] = {
        {"<root dbtype=\"MySQL\" createdon=\"2025-12-25 10:11:12\" importedon=\"2024-03-04\" "
         "updatedon=\"2025-01-02 23:59:59\"/>",
         "25/12/2025 00:00:00|04/03/2024 00:00:00|02/01/2025 00:00:00"},
        {"<root dbtype=\"mariadb\" createdon=\"2025-12-25\" importedon=\"2025-12-25\" "
         "updatedon=\"2025-12-25\"/>",
         "25/12/2025 00:00:00|25/12/2025 00:00:00|25/12/2025 00:00:00"},
        {"<root dbtype=\"ms sql\" createdon=\"12/25/2025\" importedon=\"12/25/2025\" "
         "updatedon=\"12/25/2025\"/>",
         "25/12/2025 00:00:00|25/12/2025 00:00:00|25/12/2025 00:00:00"},
        {"<root dbtype=\"PostGre\" createdon=\"x\" importedon=\"y\" updatedon=\"z\"/>", "x|y|z"},
        {"<root createdon=\"2025-12-25\"/>", "2025-12-25||"},
    };
    modeltest::ScriptedModelSession s;
    TImportDiff d(s.provider.get(), true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.root);
        TXMLDocument doc = TXMLDocument::FromXML(k.root);
        d.AdjustRowStamps(doc);
        const TXMLNode r = doc.DocumentElement();
        // An absent attribute reads as an empty text, hence the "2025-12-25||" of the last case.
        EXPECT_EQ(r.Attribute("createdon") + "|" + r.Attribute("importedon") + "|" + r.Attribute("updatedon"),
                  k.stamps);
    }
}

// The recorder on a form; answers the inserted relation rows as "mfield>dfield:rtype".
struct Recorder : modeltest::ScriptedModelSession {
    // The application variables are loaded, so that an unknown name is told from a variable.
    Recorder() : rec(provider.get(), true) { dbm->gf->AppVars = std::make_unique<TStringList>(); }
    // Parses the form afresh and hands it to the recorder, which writes its results into the same
    // tree that Node() reads through `doc`. The call log is cleared first, so the rows and the
    // first statement belong to this run. ClearValues lets one recorder run again, but is skipped
    // when StoreDependencies throws.
    std::vector<std::string> Run(const std::string& xml) {
        doc = TXMLDocument::FromXML(xml);
        rec.SXML = doc;
        rec.transid = "f";
        fake->calls.clear();
        rec.StoreDependencies();
        rec.ClearValues();
        std::vector<std::string> rows;
        for (const auto& call : fake->calls) {
            if (call.sql.rfind("insert into qorelations", 0) != 0) continue;
            // Cuts the value list at its commas, which holds as long as no value contains one.
            // Positions 2, 3 and 4 are the master field, the dependent field and the relation
            // type.
            const std::vector<std::string> v =
                SplitString(call.sql.substr(call.sql.find("values(") + 7), ",");
            // Takes the text between the opening quote, which must be the first character, and the
            // next one. For the last value, 'sp') gives sp, without the bracket.
            auto un = [](std::string s) { return s.substr(1, s.find('\'', 1) - 1); };
            rows.push_back(un(v[2]) + ">" + un(v[3]) + ":" + un(v[4]));
        }
        return rows;
    }
    std::string Node(const std::string& field, const std::string& path) {
        TXMLNode n = doc.DocumentElement().FindNode(field);
        for (const std::string& p : SplitString(path, "/")) n = n.FindNode(p);
        return n ? n.Xml() : "<none>";
    }
    TStoreDependencies rec;
    TXMLDocument doc;
};

// `a7` and `rest` are inserted as raw XML, so they can carry child elements such as a22.
std::string Field(const std::string& name, const std::string& type, const std::string& a7,
                  const std::string& rest = "") {
    return "<" + name + " cat=\"field\"><a1>" + name + "</a1><a3>" + type + "</a3><a7>" + a7 + "</a7>" +
           rest + "</" + name + ">";
}

TEST(StoreDependencies, RecordsEachKindOfDependant) {
    Recorder r;
    const std::string xml =
        "<root><f cat=\"tstruct\"><a1>f</a1></f>" +
        Field("custcode", "Character", "", "<a58>old text</a58>") +
        Field("cname", "Character",
              "<a22>select name from customer where code = :custcode and alt = :custcode and x = "
              ":nosuch</a22>") +
        Field("self", "Character", "<a22>select a from b where c = :self</a22>") +
        Field("qty", "Numeric", "", "<a13>qty + rate * 2</a13><a14>qty &gt; rate</a14>") +
        Field("rate", "Numeric", "<a27>custcode</a27>") +
        Field("docno", "Character", "<a41><l><a53> custcode </a53></l></a41>", "<a6>AutoGenerate</a6>") +
        "<dc1 cat=\"dc\"><a3>1</a3><a9><a24><l>select x from y where z = :rate</l></a24></a9></dc1>"
        "<fg1 cat=\"fillgrid\"><a5><l>select a from b</l><l>where c = :rate and d = :custcode and e = "
        ":rate</l>"
        "</a5><a6>dc1</a6><a14>True</a14></fg1>"
        "<fg2 cat=\"fillgrid\"><a5>select a from b where c = :qty</a5><a6>dc2</a6></fg2></root>";
    const std::vector<std::string> rows = r.Run(xml);
    // cname names :custcode twice but gets one row, and the unknown :nosuch gets none. A field
    // that queries itself is recorded. In the a14 text "qty > rate" of qty, its own name is left
    // out. The a53 entry of docno and the grid queries give no rows; they show up in the a58
    // elements below.
    EXPECT_EQ(rows, (std::vector<std::string>{"custcode>cname:sp", "self>self:sp", "rate>qty:ex",
                                              "rate>qty:vx", "custcode>rate:fl"}));
    // The old text of a58 is replaced by one entry per dependant: cname through its query, rate
    // through a27, docno through the a53 name with its blanks trimmed, and dc1 through the fill
    // grid fg1.
    EXPECT_EQ(r.Node("custcode", "a58"), "<a58><s>cname</s><f>rate</f><ag>docno</ag><fg>dc1</fg></a58>");
    EXPECT_EQ(r.Node("rate", "a58"), "<a58><e>qty</e><sf>1</sf><fg>dc1</fg></a58>");
    EXPECT_EQ(r.Node("self", "a58"), "<a58><s>self</s></a58>");
    EXPECT_EQ(r.Node("qty", "a58"), "<a58/>");  // no fill grid of its is firm-bound, itself not listed
    const TXMLNode q = r.doc.DocumentElement().FindNode("cname").FindNode("a7").FindNode("a22");
    EXPECT_EQ(q.Attribute("param") + "," + q.Attribute("pcount") + "," + q.Attribute("firesql"), "y,1,False");
    // The source gives custcode an empty a7, so this a22 is added by the recorder, marked as
    // having no parameters.
    const TXMLNode none = r.doc.DocumentElement().FindNode("custcode").FindNode("a7").FindNode("a22");
    EXPECT_EQ(none.Attribute("param") + "," + none.Attribute("pcount") + "," + none.Attribute("firesql"),
              "n,0,");
    const TXMLNode g = r.doc.DocumentElement().FindNode("fg1").FindNode("a5");
    // The query is spread over two lines and names rate twice. Each name counts once, in order of
    // first appearance: rate, custcode.
    EXPECT_EQ(g.Attribute("param") + "," + g.Attribute("pcount") + "," + g.Attribute("plist"),
              "y,2,rate,custcode");
    // A second import rebuilds the same elements; its earlier rows are removed first.
    r.Run(xml);
    // The form text is parsed again, so a doubled entry here could only come from values the
    // recorder kept from the first run.
    EXPECT_EQ(r.Node("custcode", "a58"), "<a58><s>cname</s><f>rate</f><ag>docno</ag><fg>dc1</fg></a58>");
    EXPECT_EQ(
        Trim(r.fake->calls.front().sql),
        "delete from qorelations where mstruct = 'f' and dstruct = 'f' and rtype in ('sp','ex','vx','fl')");
}

// An unknown name in braces or in an "in (...)" list raises an error, whereas the plain "x =
// :nosuch" above passes. In the second case the field code exists, so the error comes from the
// unclosed brace.
TEST(StoreDependencies, BadQueryNamesStopTheRecording) {
    struct Case {
        const char* query;
        const char* error;
    } cases[] = {
        {"select a from b where c = {nosuch}", "Invalid FieldName nosuch"},
        {"select a from b where c = {code", "Invalid SQL"},
        {"select a from b where c in (:nosuch)", "Invalid FieldName nosuch"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query);
        // A new recorder for each case, since the exception leaves the previous one without its
        // ClearValues.
        Recorder r;
        const std::string xml = "<root>" + Field("code", "Character", "") +
                                Field("q", "Character", std::string("<a22>") + k.query + "</a22>") +
                                "</root>";
        try {
            r.Run(xml);
            // Without this line a run that raises nothing would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), k.error);
        }
    }
    // Known names in braces and lists and the dynamic filter pass.
    Recorder r;
    const std::string ok =
        "<root>" + Field("code", "Character", "") +
        Field("q", "Character",
              "<a22>select a from b where c = {code} and d in (:code) {dynamicfilter}</a22>") +
        "</root>";
    // code is named twice, once in braces and once in the list, and still gives a single row.
    EXPECT_EQ(r.Run(ok), std::vector<std::string>{"code>q:sp"});
}

}  // namespace
