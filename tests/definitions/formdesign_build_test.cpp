// The form definition built from designer rows and read back for the designer, on a scripted connection
// that answers from the designer fixture: the golden documents, and the rules of each node kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "definitions/uTasks.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/definitions/FormDesignSupport.h"

namespace {

using formdesign::FakeDesigner;
using platform::TXMLDocument;
using platform::TXMLNode;

// A session of `kind` whose connection answers from the designer fixture (changed by `edit` first).
struct Designer {
    // The query callback keeps `this`, so a Designer has to stay where it was constructed. It
    // looks at `rows` when a query arrives, not when it is installed; that is why a test may
    // change rows after construction and still see the change in the next Build or Read.
    explicit Designer(const std::string& kind = "postgre", const std::string& lower = "lower")
        : session(kind, lower), rows(formdesign::LoadDesigner()) {
        session.fake->onQuery = [this](const std::string& sql, const db::Params& p) {
            return rows.Answer(sql, p);
        };
        session.dbm->gf->username = "admin";
    }
    // The definition SaveStructure builds without storing it.
    TXMLDocument Build(const std::string& form = "sord") {
        // Each call uses a new builder, so no state passes from one build to the next. The skip
        // flag has to be set before SaveStructure runs, as the finished document is taken from the
        // builder's `fxml` and not from the database.
        TCreateStructure b(session.provider.get());
        b.FName = form;
        b.servicename = "CreateStruct";
        b.bSkipSaveStructureToDB = true;
        b.SaveStructure(form);
        return b.fxml;
    }
    // The opposite direction: the document the designer gets for a stored form. It is not equal to
    // that of Build, which is why the two have separate golden files.
    TXMLDocument Read(const std::string& form = "sord") {
        TCreateStructure b(session.provider.get());
        b.FName = form;
        b.servicename = "ReadTStructDef";
        b.ReadTStructDef(form);
        return b.fxml;
    }
    // Turns a failed build into its message. The marker returned on success matches none of the
    // expected messages, so a build that wrongly succeeds fails the comparison and shows up
    // readably in the output.
    std::string BuildError(const std::string& form = "sord") {
        try {
            Build(form);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }
    deftest::FakeProviderSession session;
    FakeDesigner rows;
};

std::string Golden(const std::string& name) {
    return formdesign::ReadFile(formdesign::FixturePath(name));
}

}  // namespace

TEST(FormDesignBuild, BuildGivesTheGoldenDocument) {
    Designer d;
    // Time stamps differ from run to run and are removed before both writing and comparing, so the
    // golden file holds none.
    const std::string xml = formdesign::WithoutTimeStamps(d.Build().Xml());
    // With the variable set, to whatever value, the fixture is rewritten first and the comparison
    // below then reads back what was just written. Such a run renews the file and proves nothing,
    // so the difference in the file has to be read by hand. The stream is a temporary, closed at
    // the end of its statement and thus before Golden opens the file; binary mode keeps line ends
    // as they are.
    if (std::getenv("QO_WRITE_GOLDEN")) {
        std::ofstream(formdesign::FixturePath("sord.xml"), std::ios::binary) << xml;
    }
    EXPECT_EQ(xml, Golden("sord.xml"));
}

TEST(FormDesignBuild, ReadGivesTheGoldenDocumentWithItsWorkingElement) {
    Designer d;
    const std::string xml = formdesign::WithoutTimeStamps(d.Read().Xml());
    // Renews the second golden file under the same variable, so one run with it set rewrites both.
    if (std::getenv("QO_WRITE_GOLDEN")) {
        std::ofstream(formdesign::FixturePath("sord_read.xml"), std::ios::binary) << xml;
    }
    EXPECT_EQ(xml, Golden("sord_read.xml"));
}

namespace {

// Sets `column` of every row of `table` for the form (and, when given, with that name) to `value`.
void Set(Designer& d, const std::string& table, const std::string& name, const std::string& column,
         const std::string& value) {
    // The loop variable is a reference, so the fixture itself changes. A name is compared with two
    // columns because toolbar rows carry the form in "name" and their own identity in "key":
    // "hist" picks one button, while "sord" would pick every button of that form.
    for (auto& r : d.rows.Rows(table))
        if (name.empty() || r["name"] == name || r["key"] == name) r[column] = value;
}

std::string Text(const TXMLDocument& doc, const std::vector<std::string>& path) {
    TXMLNode n = doc.DocumentElement();
    for (const std::string& p : path) {
        n = n.FindNode(p);
        if (!n) return "<none>";
    }
    return n.InnerText();
}

std::string ChildNames(const TXMLNode& parent, const char* attribute = nullptr) {
    std::string out;
    if (!parent) return "<none>";
    // The flag can't be replaced by a test for an empty `out`: the first entry may itself be
    // empty, as with the heading of a toolbar that has no task, and its comma must still be
    // written. An absent attribute therefore shows as an empty entry, as in "0,,1".
    bool first = true;
    for (const TXMLNode& c : parent.ChildElements()) {
        out += (first ? "" : ",") + (attribute ? c.Attribute(attribute) : c.NodeName());
        first = false;
    }
    return out;
}

}  // namespace

// Case is ignored for all flags, but blanks are not treated alike: " true" is False for "hidden",
// while " true " is True for "tabstop". Other words of consent such as "yes", "t" or "1" count as
// False.
TEST(FormDesignBuild, FlagsAreTrueOnlyForTheWordTrue) {
    struct Case {
        const char* column;
        const char* value;
        const char* code;
        const char* expected;
    } cases[] = {
        {"hidden", "TRUE", "a8", "True"},      {"hidden", " true", "a8", "False"},
        {"hidden", "yes", "a8", "False"},      {"allowempty", "", "a9", "False"},
        {"tabstop", " true ", "a67", "True"},  {"tabstop", "t", "a67", "False"},
        {"applycomma", "True", "a52", "True"}, {"clientvalidation", "1", "a55", "False"},
    };
    for (const Case& k : cases) {
        // A new fixture for each case, so that the edit of one does not reach the next.
        Designer d;
        Set(d, "vw_field_informations", "orderno", k.column, k.value);
        EXPECT_EQ(Text(d.Build(), {"orderno", k.code}), k.expected) << k.column << "=" << k.value;
    }
}

// The default page is "y" for two different words: "yes" in includepage or "true" in isacoretrans.
// The cases with "TRUE" in the first and "Yes" in the second give "n", so the two columns can't
// share one check.
TEST(FormDesignBuild, LayoutAndDefaultPageFollowTheHeader) {
    struct Case {
        const char* layouttype;
        const char* includepage;
        const char* isacoretrans;
        const char* layout;
        const char* defpage;
    } cases[] = {
        {"Header Tabbed", "t", "", "single", "n"}, {"header tabbed FOOTER", "TRUE", "", "double", "n"},
        {"Default", "yes", "", "default", "y"},    {"", "", "Yes", "default", "n"},
        {"Wizard", "", "true", "wizard", "y"},
    };
    for (const Case& k : cases) {
        Designer d;
        // The empty name selects all rows of the table, here the form's header.
        Set(d, "vw_tstructs", "", "layouttype", k.layouttype);
        Set(d, "vw_tstructs", "", "includepage", k.includepage);
        Set(d, "vw_tstructs", "", "isacoretrans", k.isacoretrans);
        const TXMLDocument doc = d.Build();
        EXPECT_EQ(doc.DocumentElement().FindNode("iframes").Attribute("layout"), k.layout) << k.layouttype;
        EXPECT_EQ(doc.DocumentElement().Attribute("defpage"), k.defpage) << k.includepage << k.isacoretrans;
    }
}

// The form name is what follows the opening bracket, less the last character of the value. "Item
// master (itemm)" gives "itemm"; "A (b) x" leaves "b) x" after the bracket and so gives "b) ",
// which shows that the closing bracket is not searched for. A value without a bracket is taken
// whole.
TEST(FormDesignBuild, MasterFormOfAnMDMap) {
    const std::pair<const char*, const char*> cases[] = {
        {"Item master (itemm)", "itemm"}, {"itemm", "itemm"}, {"", ""}, {"A (b) x", "b) "}, {"(x)", "x"}};
    for (const auto& [value, expected] : cases) {
        Designer d;
        Set(d, "vw_mdmap", "mdstock", "mastertransaction", value);
        EXPECT_EQ(Text(d.Build(), {"mdstock", "a3"}), expected) << value;
    }
    Designer d;
    Set(d, "vw_mdmap", "mdstock", "extended", "");
    const TXMLDocument doc = d.Build();
    EXPECT_EQ(Text(doc, {"mdstock", "a16"}), "False");
    EXPECT_EQ(Text(doc, {"mdstock", "a15"}), "") << "the template's default stays";
}

// Only the first placeholder counts, its keyword is matched in any case and may run on up to the
// "~", as in "DynamicFilterWord~name". The list of columns ends at the first empty name, so "a,,b"
// gives just "a", and a placeholder without its closing brace gives nothing.
TEST(FormDesignBuild, DynamicFilterColumnsOfASourceSql) {
    const std::pair<const char*, const char*> cases[] = {
        {"select a from t where {dynamicfilter~cust,item}", "cust,item"},
        {"select a from t where {DynamicFilterWord~name} and {dynamicfilter~x}", "name"},
        {"select a from t where {dynamicfilter~a,,b}", "a"},
        {"select a from t where {dynamicfilter~open", "<none>"},
        {"select a from t", "<none>"},
    };
    for (const auto& [sql, columns] : cases) {
        Designer d;
        Set(d, "vw_field_informations", "item", "sql", sql);
        const TXMLDocument doc = d.Build();
        const TXMLNode a63 = doc.DocumentElement().FindNode("item").FindNode("a7").FindNode("a63");
        EXPECT_EQ(a63.HasChildNodes() ? ChildNames(a63, "cn") : "<none>", columns) << sql;
    }
}

// "True" and "FALSE" become "yes" and "no"; other text is passed on in lower case, so "T" ends as
// "t" and an empty flag leaves the entry ending in its comma.
TEST(FormDesignBuild, RefreshSelectEntriesCarryTheNormalizedFlag) {
    const std::pair<const char*, const char*> cases[] = {{"True", "cust^custname-customer,yes"},
                                                         {"FALSE", "cust^custname-customer,no"},
                                                         {"T", "cust^custname-customer,t"},
                                                         {"", "cust^custname-customer,"}};
    for (const auto& [flag, entry] : cases) {
        Designer d;
        Set(d, "vw_field_informations", "customer", "savenormalized", flag);
        // The element's name is built from the form's name. The node is used after the document
        // returned by Build is gone, so the test relies on a node keeping its tree alive.
        const TXMLNode config = d.Build().DocumentElement().FindNode("qopconfigs_sord");
        EXPECT_EQ(config.LastChild().InnerText(), entry) << flag;
    }
    // No searchable field and no master form: the element stays, empty.
    Designer d;
    // Both sources of entries have to be shut off, for all fields at once, to reach the empty
    // element.
    Set(d, "vw_field_informations", "", "hideinsearch", "T");
    Set(d, "vw_field_informations", "", "mastertstruct", "");
    const TXMLNode config = d.Build().DocumentElement().FindNode("qopconfigs_sord");
    ASSERT_TRUE(config);
    EXPECT_EQ(config.Attribute("cat"), "config");
    EXPECT_FALSE(config.HasChildNodes());
}

TEST(FormDesignBuild, GenMapSourceRowsAndIds) {
    // Based on a DC: a field takes the grid letter of its source; another kind gets no source row.
    Designer d;
    Set(d, "v_genmap", "gminv", "basedondc", "dc2");
    // Entries are separated by "$" and their parts by commas. The third part is the source and the
    // fifth the target, which names the element: "status" stands only in the fifth part of its
    // entry, whose source is empty.
    Set(d, "v_genmap", "gminv", "mapping",
        "field,,qty,f,qty,1$other,v,,f,status,1$field,,customer,f,customer,1");
    const TXMLNode map = d.Build().DocumentElement().FindNode("gminv").FindNode("a8");
    EXPECT_EQ(ChildNames(map), "qty,status,customer");
    EXPECT_EQ(ChildNames(map, "srow"), "0,,1");
    // The joined list above shows an absent and an empty attribute alike, so absence is checked on
    // its own.
    EXPECT_FALSE(map.FindNode("status").HasAttribute("srow"));
    EXPECT_EQ(ChildNames(map, "control"), "qty,,") << "row 1 of a grid target is controlled by qty";
    EXPECT_EQ(ChildNames(map, "ord"), "1,,");
}

// Moving all stored buttons under "more" leaves none at the top level, and the built-in set of 14
// is used. The lists below have 15 entries, since the heading comes first among the children and
// has neither task nor shortcut.
TEST(FormDesignBuild, ToolbarWithoutTopLevelRowsIsTheDefaultOne) {
    Designer d;
    Set(d, "qotoolbar", "", "parent", "more");
    const TXMLNode comps = d.Build().DocumentElement().FindNode("comps");
    EXPECT_EQ(comps.Attribute("btn"), "14");
    EXPECT_FALSE(comps.HasAttribute("dwbtb"));
    EXPECT_EQ(
        ChildNames(comps, "task"),
        ",gofirst,goprior,gonext,golast,new,save,search,remove,print,preview,attach,pdf,listview,tasks");
    // A task without a letter of its own still gets the bare "Ctrl+", as the four navigation
    // buttons do; the letters are those TStructShortCutKey gives, for example D for "remove".
    EXPECT_EQ(ChildNames(comps, "scut"),
              ",Ctrl+,Ctrl+,Ctrl+,Ctrl+,Ctrl+N,Ctrl+S,Ctrl+F,Ctrl+D,Ctrl+P,Ctrl+W,Ctrl+H,Ctrl+R,Ctrl+,Ctrl+");
    // The built-in list view button, the thirteenth, has the form's plain name in "sname" and a
    // width of 75. A stored one gets other values, which StoredButtonRules checks.
    const TXMLNode lv = comps.FindNode("btn13");
    EXPECT_EQ(lv.Attribute("tlhw"), "4,577,26,75");
    EXPECT_EQ(lv.Attribute("sname"), "sord");
    EXPECT_EQ(lv.Attribute("caption"), "List View");
    EXPECT_EQ(comps.FindNode("btn1").Attribute("parent"), "x__heading");
    // Read back, a form without rows gets neither the Tasks button nor the heading.
    Designer r;
    Set(r, "qotoolbar", "", "parent", "more");
    const TXMLNode read = r.Read().DocumentElement().FindNode("comps");
    EXPECT_EQ(read.Attribute("btn"), "14");
    EXPECT_FALSE(read.FindNode("x__heading"));
}

// Without an end to the branch, the cycle more, mail, more would be followed for ever. The
// repeated key still gets its own button, and only its children are left out.
TEST(FormDesignBuild, AToolbarKeyUnderItselfEndsItsBranch) {
    Designer d;
    // more -> mail -> more again.
    Set(d, "qotoolbar", "mail", "haschildren", "T");
    // The added row has the key of the top-level button but "mail" as its parent, which closes the
    // cycle. Its own title, "Again", makes it possible to tell the repeated button from the first
    // one.
    d.rows.Rows("qotoolbar")
        .push_back({{"stype", "tstruct"},
                    {"name", "sord"},
                    {"key", "more"},
                    {"parent", "mail"},
                    {"title", "Again"},
                    {"haschildren", "T"},
                    {"ordno", "1"}});
    const TXMLNode more = d.Build().DocumentElement().FindNode("comps").FindNode("btn3");
    const TXMLNode mail = more.FindNode("pop1");
    ASSERT_TRUE(mail);
    ASSERT_TRUE(mail.FindNode("pop1"));
    EXPECT_EQ(mail.FindNode("pop1").Attribute("caption"), "Again");
    EXPECT_FALSE(mail.FindNode("pop1").FindNode("pop1")) << "the repeated key's children are not read again";
    // Cutting the branch must leave a trace line, since the document alone does not show that
    // something was left out.
    bool logged = false;
    for (const std::string& t : d.session.trace)
        logged = logged || t.find("toolbar key more repeats") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The stored form has four top-level buttons, so an added Tasks button is btn5 and the count rises
// to 5. It is not added when a stored button already has "tasks" as its task or, with the task
// empty, as its title; case is ignored.
TEST(FormDesignBuild, TasksButtonOfAReadForm) {
    struct Case {
        const char* task;  // task of the stored "hist" row
        const char* title;
        bool added;
    } cases[] = {{"_View History", "History", true}, {"TASKS", "History", false}, {"", "tasks", false}};
    for (const Case& k : cases) {
        Designer d;
        Set(d, "qotoolbar", "hist", "task", k.task);
        Set(d, "qotoolbar", "hist", "title", k.title);
        const TXMLNode comps = d.Read().DocumentElement().FindNode("comps");
        EXPECT_EQ(comps.FindNode("btn5").IsNull(), !k.added) << k.task << k.title;
        EXPECT_EQ(comps.Attribute("btn"), k.added ? "5" : "4");
        EXPECT_TRUE(comps.FindNode("x__heading"));
    }
    Designer d;
    Set(d, "qotoolbar", "save", "title", "Save all");
    // Ten more rows on top of the four stored ones make 14. They name no parent and so count as
    // top-level buttons.
    for (int i = 0; i < 10; ++i)
        d.rows.Rows("qotoolbar")
            .push_back({{"stype", "tstruct"},
                        {"name", "sord"},
                        {"key", "k" + std::to_string(i)},
                        {"title", "K"},
                        {"task", "new"},
                        {"ordno", std::to_string(10 + i)}});
    const TXMLNode comps = d.Read().DocumentElement().FindNode("comps");
    EXPECT_EQ(comps.FindNode("btn15").Attribute("tlhw"), "4,704,26,28")
        << "14 rows: the Tasks button is btn15";
}

// One leading underscore and the case of the letters are ignored, but the rest has to match
// exactly: "_Save As" gives A, whereas two underscores or two inner blanks give nothing. "delete"
// has no letter although "remove" has D. The null provider will do because the lookup needs no
// connection.
TEST(FormDesignBuild, ShortcutLettersOfFormTasks) {
    TTasks t(nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"save as", "A"},       {"_Save As", "A"}, {"SAVE AS", "A"}, {"save  as", ""}, {"__save as", ""},
        {"delete", ""},         {"remove", "D"},   {"gofirst", ""},  {"listview", ""}, {"tasks", ""},
        {"_view history", "Y"}, {"pdf", "R"},      {"email", "E"},   {"preview", "W"}};
    for (const auto& [task, letter] : cases) EXPECT_EQ(t.TStructShortCutKey(task), letter) << task;
}

// Each case breaks the fixture in one way and expects a message that leads with the DC and the
// item at fault, except for a missing header, where there is no DC to name. The messages are
// compared letter by letter, so a change in their wording has to be made here too.
TEST(FormDesignBuild, NodeBuilderFailuresNameTheItem) {
    struct Case {
        const char* what;
        std::function<void(Designer&)> edit;
        const char* message;
    } cases[] = {
        {"no header", [](Designer& d) { d.rows.Rows("vw_tstructs").clear(); },
         "TStruct(sord) details not found."},
        {"no fields",
         [](Designer& d) {
             auto& f = d.rows.Rows("vw_field_informations");
             // Only the fields of dc1 are removed, so the header and the other DC are still found.
             // With no field at hand, the message has empty brackets after "Field".
             std::erase_if(f, [](auto& r) { return r["dcname"] == "dc1"; });
         },
         "dc1 - Field() - Field details not found for TStruct(sord) - DC(dc1)."},
        {"fill without parent", [](Designer& d) { Set(d, "vw_field_informations", "rate", "master", ""); },
         "dc2 - Field(rate) - Values not found for Parent Field in the Field View"},
        {"source form without table",
         [](Designer& d) {
             // The select field is cleared along with the table.
             Set(d, "vw_field_informations", "customer", "source_table", "");
             Set(d, "vw_field_informations", "customer", "selectfield", "");
         },
         "dc1 - Field(customer) - Source Table can't' be left Empty...!"},
        {"normalized sql source without table",
         [](Designer& d) {
             // The fixture's item field takes its values from SQL; switching on "savenormalized"
             // is what makes its source table required here.
             Set(d, "vw_field_informations", "item", "savenormalized", "true");
             Set(d, "vw_field_informations", "item", "source_table", "");
         },
         "dc2 - Field(item) - Source Table can't' be left Empty...!"},
        {"target form missing", [](Designer& d) { Set(d, "v_genmap", "gminv", "targettrasid", "nosuch"); },
         "dc1 - GenMap(gminv) - Post to tstruct/form (nosuch) is not available."},
        {"fill grid map target not a name",
         [](Designer& d) { Set(d, "v_fillgrid", "fgitems", "mappingdetails", "a,A,1bad"); },
         "dc2 - FillGrid(fgitems) - "},
    };
    for (const Case& k : cases) {
        Designer d;
        k.edit(d);
        const std::string message = d.BuildError();
        // Only the beginning is compared, because some messages go on with details, as the one for
        // the fill grid does after its last dash. A message shorter than expected is returned
        // whole by substr and simply fails to match.
        EXPECT_EQ(message.substr(0, std::string(k.message).size()), k.message) << k.what << ": " << message;
    }
}

TEST(FormDesignBuild, StoredButtonRules) {
    Designer d;
    Set(d, "qotoolbar", "hist", "task", "listview");  // a stored list view button ends as a stored button
    Set(d, "qotoolbar", "more", "haschildren", "t");  // only "T" reads child buttons
    Set(d, "qotoolbar", "gst", "api", "unknown");     // an API the definitions table does not hold
    Set(d, "qotoolbar", "gst", "script", "alsoscript");
    Set(d, "qotoolbar", "gst", "icon", "a|b|c");
    const TXMLNode comps = d.Build().DocumentElement().FindNode("comps");
    // "hist" is the second stored button. It keeps its own caption, but as a list view its "sname"
    // is "tsord", where the built-in button has "sord", and its width is 28 instead of 75.
    const TXMLNode lv = comps.FindNode("btn2");
    EXPECT_EQ(lv.Attribute("caption"), "History");
    EXPECT_EQ(lv.Attribute("sname"), "tsord");
    EXPECT_EQ(lv.Attribute("tlhw"), "4,214,26,28");
    EXPECT_EQ(lv.Attribute("scut"), "Ctrl+");
    // The flag is read in two ways: lower-case "t" is enough to mark the button as a folder, but
    // not to have its children read.
    EXPECT_FALSE(comps.FindNode("btn3").FindNode("pop1"));
    EXPECT_EQ(comps.FindNode("btn3").Attribute("folder"), "true");
    const TXMLNode gst = comps.FindNode("gst");
    // The name of an API that can't be found stays as an attribute; only the child element with
    // its definition is left out.
    EXPECT_EQ(gst.Attribute("api"), "unknown");
    EXPECT_FALSE(gst.FindNode("api"));
    EXPECT_EQ(gst.Attribute("action"), "callgst");
    EXPECT_FALSE(gst.HasAttribute("script")) << "an action wins over a script";
    // The icon value is split at its first bar only: "a|b|c" gives the text "a", and the rest,
    // "b|c" with its bar, becomes the class.
    EXPECT_EQ(Text(d.Build(), {"comps", "gst", "icon", "text"}), "a");
    EXPECT_EQ(Text(d.Build(), {"comps", "gst", "icon", "addClass"}), "b|c");
}
