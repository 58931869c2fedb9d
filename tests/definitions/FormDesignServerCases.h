/*
 * Runs the form structure builder over rows in the designer tables and compares the form
 * definitions it produces and stores. Most cases start from a Designer, which makes a schema,
 * connects to it and loads the fixture rows. Build, Read and Write then each use a fresh builder
 * on that one connection, so state passes between steps only through the database, the work folder
 * and the XML text a case hands on. The rename cases need the order build, insert rows, change the
 * designer rows, read, write, because the build makes the old table. The macro at the end turns
 * the cases into tests of a suite.
 */
#pragma once
// Cases of the form built from the designer views that run alike on every real server: the golden
// documents of the build and of the read, the read handed back to the write storing what the build
// stores, a DC table rename carried by the read's working element, the global-variables form from the
// application variables, and the check for DCs without fields. The per-server test files call them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/definitions/FormDesignSupport.h"
#include "tests/definitions/IviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace formdesigntest {

using ivtest::Conn;
using ivtest::Schema;
using platform::TXMLDocument;
using platform::TXMLNode;

const char* const kAppProps =
    "<root><props LocalNum=\"5\"><envvar><siteno>1</siteno></envvar></props></root>";

// The exepath is the connection's work folder, which is where the cases look for import.txt,
// either to read the import's log or to show that no import ran. It has to be set before the first
// build or write of a case.
inline void Connected(Conn& c) {
    TGeneralFunctions& g = c.gf();
    g.userroles = "admin";
    g.exepath = c.work.path().string();
    g.Qop_logstr = "log";
}

// The statements depend on the database kind and run one at a time, in the order the support code
// gives them.
inline void InsertDesigner(Schema& schema, const std::string& kind) {
    for (const std::string& sql : formdesign::InsertStatements(formdesign::LoadDesigner(), kind))
        schema.Exec(sql);
}

// A schema with the designer fixture's rows (unless `rows` is false) and a connected session on it.
struct Designer {
    // Members are initialised in declaration order, so the schema exists before the connection
    // that is opened on it, and it is destroyed after that connection. Swapping the two
    // declarations would hand Conn a schema not yet constructed. Passing false for rows leaves the
    // designer tables without the fixture, for a case that inserts its own.
    Designer(const testsupport::ServerSettings& s, const std::string& kind, bool rows = true)
        : schema(s, kind, kAppProps), c(schema, kind, s) {
        Connected(c);
        if (rows) InsertDesigner(schema, kind);
    }
    Schema schema;
    Conn c;
};

// With xmlOnly true the form is built but not stored, and the result is only the returned
// document. With false, SaveStructure also runs the import, which stores the definition and makes
// the DC tables. A failed field check is reported but does not stop the build, since it is an
// EXPECT in a function that returns a value.
inline TXMLDocument Build(Conn& c, const std::string& form, bool xmlOnly) {
    TCreateStructure b(c.provider.get());
    b.FName = form;
    b.servicename = "CreateStruct";
    EXPECT_EQ(b.CheckFieldExists(form), "");
    b.bSkipSaveStructureToDB = xmlOnly;
    b.SaveStructure(form);
    return b.fxml;
}

// Gives the definition as text, so that a case can parse it or pass it unchanged to Write. Unlike
// Build it sets no skip flag: the read by itself stores nothing.
inline std::string Read(Conn& c, const std::string& form) {
    TCreateStructure b(c.provider.get());
    b.servicename = "ReadTStructDef";
    b.FName = form;
    EXPECT_EQ(b.CheckFieldExists(form), "");
    b.ReadTStructDef(form);
    return b.fxml.Xml();
}

inline void Write(Conn& c, const std::string& form, const std::string& xml) {
    TCreateStructure b(c.provider.get());
    b.servicename = "WriteTStructDef";
    b.FName = form;
    b.WriteTStructDef(form, xml);
}

// A stored definition without what differs between runs and roads: the time stamps and their users, and
// the Tasks button (with the button count it raised) and heading that only the read adds to a form with
// toolbar rows.
inline std::string Comparable(TXMLDocument doc) {
    // Stamps sit as attributes on the root element, and a stamp that one side lacks must not count
    // as a difference, so all six are dropped from both documents.
    TXMLNode root = doc.DocumentElement();
    for (const char* a : {"createdon", "createdby", "updatedon", "updatedby", "importedon", "importedby"})
        root.RemoveAttribute(a);
    if (TXMLNode comps = root.FindNode("comps")) {
        // The button count goes together with the Tasks button; leaving it would make two
        // otherwise equal toolbars differ.
        comps.RemoveAttribute("btn");
        for (const TXMLNode& b : comps.ChildElements())
            if (b.Attribute("task") == "tasks") comps.RemoveChild(b);
        // The empty body is intended: DeleteChild is repeated until it finds no more headings, so
        // several of them are removed as well as one.
        while (comps.DeleteChild("x__heading")) {
        }
    }
    return doc.Xml();
}

inline void BuildAndReadGiveTheGoldenDocuments(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Designer f(s, kind);
    Conn& c = f.c;
    // The build runs in XML-only mode, so the read that follows finds no stored form and must work
    // from the designer rows alone. Each result has its own golden file, because the two roads do
    // not give identical documents.
    EXPECT_EQ(formdesign::WithoutTimeStamps(Build(c, "sord", true).Xml()),
              formdesign::ReadFile(formdesign::FixturePath("sord.xml")));
    EXPECT_EQ(formdesign::WithoutTimeStamps(Read(c, "sord")),
              formdesign::ReadFile(formdesign::FixturePath("sord_read.xml")));
    EXPECT_EQ(c.Count("tstructs"), 0) << "neither the XML-only build nor the read stores anything";
    EXPECT_FALSE(std::filesystem::exists(c.work.path() / "import.txt"));
}

inline void ReadHandedToTheWriteStoresWhatTheBuildStores(const testsupport::ServerSettings& s,
                                                         const std::string& kind) {
    Designer f(s, kind);
    Conn& c = f.c;
    Build(c, "sord", false);
    const TXMLDocument built = c.Stored("tstructs", "sord");
    // Stops the case here, because the comparison at the end means something only when the build
    // really stored a document.
    ASSERT_TRUE(built.DocumentElement()) << "the build stored the form";
    EXPECT_TRUE(built.DocumentElement().HasAttribute("createdon"));
    // Zero rows also proves that the table exists, since Count raises on a missing table, as the
    // rename cases rely on after the drop.
    EXPECT_EQ(c.Count("sordlines"), 0) << "the import made the grid DC's table";
    const std::string log = formdesign::ReadFile((c.work.path() / "import.txt").string());
    EXPECT_NE(log.find("sord.trnImported"), std::string::npos) << log;

    const std::string read = Read(c, "sord");
    EXPECT_EQ(TXMLDocument::FromXML(read).DocumentElement().HasAttribute("createdon"), false)
        << "a stored form is read without its creation stamp";
    // The text goes back exactly as read, including its working element, which the write uses and
    // does not store.
    Write(c, "sord", read);
    const TXMLDocument written = c.Stored("tstructs", "sord");
    EXPECT_FALSE(written.DocumentElement().FindNode("temp"));
    EXPECT_EQ(Comparable(written), Comparable(built));
}

inline void RenamedDCTableTravelsInTheReadDefinition(const testsupport::ServerSettings& s,
                                                     const std::string& kind) {
    Designer f(s, kind);
    Schema& schema = f.schema;
    Conn& c = f.c;
    Build(c, "sord", false);
    // This row goes into the table the first build made; it is the data that has to survive the
    // rename.
    schema.Exec("insert into sord (sordid, orderno) values (11, 'SO1')");
    schema.Exec("update vw_dc set tablename = 'sordnew' where transid = 'sord' and name = 'dc1'");
    // The rename is recorded in two places: the DC row gives the new table name, and this design
    // row gives the old name and whether to drop it. The write also checks the design rows and
    // skips a change they do not hold, so both updates are needed.
    schema.Exec(
        "update qopdef_dc set tablename = 'sordnew', oldtablename = 'sord', deleteoldtable = 'yes' "
        "where stransid = 'sord' and name = 'dc1'");
    const std::string read = Read(c, "sord");
    const TXMLNode temp = TXMLDocument::FromXML(read).DocumentElement().FindNode("temp");
    ASSERT_TRUE(temp) << read;
    // An entry reads old table, new table, drop flag, joined by "~"; here sord becomes sordnew and
    // the old table is to go.
    EXPECT_EQ(temp.FindNode("changeddc").Text(), "sord~sordnew~yes");
    Write(c, "sord", read);
    // The key column is named after its table, so sordid 11 arrives as sordnewid 11. The copy must
    // map that column and not just match equal names.
    EXPECT_EQ(c.Rows("select sordnewid, orderno from sordnew"), std::vector<std::string>{"11|SO1"});
    EXPECT_THROW(c.Count("sord"), std::exception) << "the old table is dropped after the copy";
}

// A grid DC's table renamed in the designer: its rows move to the new table as well.
inline void RenamedGridDCTableKeepsItsRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Designer f(s, kind);
    Schema& schema = f.schema;
    Conn& c = f.c;
    Build(c, "sord", false);
    schema.Exec("insert into sord (sordid, orderno) values (11, 'SO1')");
    // The line row carries its own key 21, the parent key 11 and row number 1.
    schema.Exec("insert into sordlines (sordlinesid, sordid, sordlinesrow) values (21, 11, 1)");
    schema.Exec("update vw_dc set tablename = 'sordlinesnew' where transid = 'sord' and name = 'dc2'");
    schema.Exec(
        "update qopdef_dc set tablename = 'sordlinesnew', oldtablename = 'sordlines', deleteoldtable = 'yes' "
        "where stransid = 'sord' and name = 'dc2'");
    const std::string read = Read(c, "sord");
    const TXMLNode temp = TXMLDocument::FromXML(read).DocumentElement().FindNode("temp");
    ASSERT_TRUE(temp) << read;
    EXPECT_EQ(temp.FindNode("changeddc").Text(), "sordlines~sordlinesnew~yes");
    Write(c, "sord", read);
    // The key and row number columns take the new table's name, while sordid keeps its name
    // because the parent table was not renamed. The row 21, 11, 1 must arrive with its link to the
    // parent intact.
    EXPECT_EQ(c.Rows("select sordlinesnewid, sordid, sordlinesnewrow from sordlinesnew"),
              std::vector<std::string>{"21|11|1"});
    EXPECT_THROW(c.Count("sordlines"), std::exception) << "the old table is dropped after the copy";
}

// Field element names of the root, in order.
inline std::string FieldNames(const TXMLNode& root) {
    std::string out;
    for (const TXMLNode& n : root.ChildElements())
        if (n.Attribute("cat") == "field") out += (out.empty() ? "" : ",") + n.NodeName();
    return out;
}

inline void GlobalVariablesFormFromTheApplicationVariables(const testsupport::ServerSettings& s,
                                                           const std::string& kind) {
    Designer f(s, kind, false);
    Schema& schema = f.schema;
    Conn& c = f.c;
    // The null width is deliberate: it shows the default that the form falls back on.
    schema.Exec(
        "insert into qop_vp (vpname, pcaption, pdatatype, datawidth, modeofentry, display, isparam, vpvalue, "
        "createdon) values ('company', 'Company', 'Character', null, 'Accept', 'f', 'T', 'ACME', "
        "'2024-01-02 10:00:00')");
    // Inserted second but created a day earlier than company, and it comes first in the form. The
    // dynamic filter in its SQL names the parameter region, expected later in the field's a63.
    schema.Exec(
        "insert into qop_vp (vpname, pcaption, pdatatype, datawidth, modeofentry, display, isparam, "
        "sql_editor_psql, createdon) values ('branch', 'Branch', 'Character', 12, ' Select ', 'T', 't', "
        "'select name from branches where {dynamicfilter~region}', '2024-01-01 10:00:00')");
    // Not flagged as a parameter, so it must appear neither among the fields nor in the search
    // columns.
    schema.Exec(
        "insert into qop_vp (vpname, pcaption, isparam, createdon) values ('hidden1', 'Not a parameter', "
        "'f', "
        "'2024-01-03 10:00:00')");
    TCreateStructure b(c.provider.get());
    b.servicename = "ReadQoGloDef";
    b.FName = "qoglo";
    ASSERT_EQ(b.CheckFieldExists("qoglo"), "");
    // Built from the variables alone, the form has no header element, which the definition import refuses:
    // the failure is raised and nothing is stored.
    try {
        b.ReadQoGloDef();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Error in ImportStructXMLandCreateTransactionTables"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(c.Count("tstructs", "name = 'qoglo'"), 0);
    // The builder keeps the document it made although the import raised, so the form can still be
    // examined here.
    TXMLNode root = b.fxml.DocumentElement();
    EXPECT_EQ(FieldNames(root), "branch,company");
    EXPECT_EQ(root.FindNode("branch").FindNode("a4").Text(), "12");
    // The default for a missing width; branch keeps its own 12.
    EXPECT_EQ(root.FindNode("company").FindNode("a4").Text(), "200");
    EXPECT_EQ(root.FindNode("branch").FindNode("a8").Text(), "True");
    EXPECT_EQ(root.FindNode("branch").FindNode("a7").FindNode("a63").FindNode("l").Attribute("cn"), "region");
    EXPECT_EQ(root.FindNode("company").FindNode("a6").Text(), "Accept");
    EXPECT_EQ(root.FindNode("qopconfigs_qoglo").FindNode("CVALUE").Text(), "branch,company");
    EXPECT_FALSE(root.FindNode("iframes").HasChildNodes());

    // A stored form keeps its six fixed fields; the variables replace the others, after the last kept one.
    TXMLDocument old = TXMLDocument::FromXML(
        "<root><qoglo cat=\"tstruct\"><a1>qoglo</a1></qoglo><dc1 "
        "cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>qoglo</a5><a6>False</a6></dc1>"
        "<qoglo_user cat=\"field\" "
        "dcno=\"1\"><a1>qoglo_user</a1><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/><a8>False</"
        "a8><a9>True</a9><a12>True</a12></qoglo_user>"
        "<x cat=\"field\" "
        "dcno=\"1\"><a1>x</a1><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/><a8>False</"
        "a8><a9>True</a9><a12>True</a12></x><y cat=\"field\" "
        "dcno=\"1\"><a1>y</a1><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/><a8>False</"
        "a8><a9>True</a9><a12>True</a12></y>"
        "<FromUserLogin cat=\"field\" "
        "dcno=\"1\"><a1>FromUserLogin</a1><a3>Character</a3><a4>30</a4><a5>0</a5><a6>Accept</a6><a7/"
        "><a8>False</a8><a9>True</a9><a12>True</a12></FromUserLogin>"
        "<comps cat=\"comps\"/><qopconfigs_qoglo "
        "cat=\"config\"><CONFIGNAME>old</CONFIGNAME><CVALUE>x,y</CVALUE>"
        "</qopconfigs_qoglo><iframes cat=\"iframes\" layout=\"default\"><f1/></iframes></root>");
    // Storing the old form first gives the next read a header element, so this time the import
    // succeeds. The text holds two of the fixed fields, with x and y between them.
    Write(c, "qoglo", old.Xml());
    TCreateStructure again(c.provider.get());
    again.servicename = "ReadQoGloDef";
    again.FName = "qoglo";
    again.ReadQoGloDef();
    root = again.fxml.DocumentElement();
    std::string order;
    for (const TXMLNode& n : root.ChildElements()) order += (order.empty() ? "" : ",") + n.NodeName();
    // x and y are gone, and branch and company stand after FromUserLogin, before comps, and not in
    // the gap x and y left.
    EXPECT_EQ(order, "qoglo,dc1,qoglo_user,FromUserLogin,branch,company,comps,qopconfigs_qoglo,iframes");
    const TXMLNode config = root.FindNode("qopconfigs_qoglo");
    EXPECT_EQ(config.FindNode("CONFIGNAME").Text(), "searchcols");
    EXPECT_EQ(config.FindNode("CVALUE").Text(), "branch,company");
    EXPECT_FALSE(root.FindNode("iframes").HasChildNodes());
    // Checks the stored copy as well as the builder's document, which shows that the read of this
    // form writes its result back.
    EXPECT_EQ(FieldNames(c.Stored("tstructs", "qoglo").DocumentElement()),
              "qoglo_user,FromUserLogin,branch,company");
}

inline void CheckFieldExistsNamesTheFirstEmptyDC(const testsupport::ServerSettings& s,
                                                 const std::string& kind) {
    Designer f(s, kind);
    Schema& schema = f.schema;
    Conn& c = f.c;
    struct Case {
        const char* form;
        const char* expected;
    } cases[] = {
        {"sord", ""},  // dc2's fields, fill grid and MD map all count
        {"SINV", ""},
        {"empty3", "Unable to Create Structure - dc2 should have atleast one field"},
        {"nodc", ""},
    };
    for (const char* dc : {"dc1", "dc2", "dc3"})
        schema.Exec(std::string("insert into vw_dc (transid, name, tablename) values ('empty3', '") + dc +
                    "', 't" + dc + "')");
    // This one row is enough for dc1 to pass without any field. dc2 and dc3 are both empty, so the
    // expected message also shows that the check stops at the first.
    schema.Exec("insert into v_genmap (stransid, dcname, name) values ('empty3', 'dc1', 'g1')");
    for (const Case& k : cases) {
        TCreateStructure b(c.provider.get());
        b.FName = k.form;
        EXPECT_EQ(b.CheckFieldExists(k.form), k.expected) << k.form;
    }
    // A form without DCs passes the check but stops the build in the DC builder.
    TCreateStructure b(c.provider.get());
    // Gives the form a header but no DC rows, so the error that follows is about the DCs.
    schema.Exec("insert into vw_tstructs (transid, caption) values ('nodc', 'No DCs')");
    b.bSkipSaveStructureToDB = true;
    try {
        b.SaveStructure("nodc");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), " - DC details not found for TStruct(nodc).");
    }
}

inline void AFailedImportStopsTheBuildBeforeItsListView(const testsupport::ServerSettings& s,
                                                        const std::string& kind) {
    Designer f(s, kind);
    // A DC name without a number gives the DC no frame number, which the import refuses.
    for (const char* table : {"vw_field_informations", "v_fillgrid", "vw_mdmap"})
        f.schema.Exec(std::string("update ") + table + " set dcname = 'dcx' where dcname = 'dc2'");
    // The DC is renamed here and in the three tables above together. Otherwise dcx would have no
    // content and the field check would refuse the form before the import is reached.
    f.schema.Exec("update vw_dc set name = 'dcx' where transid = 'sord' and name = 'dc2'");
    TCreateStructure b(f.c.provider.get());
    b.FName = "sord";
    ASSERT_EQ(b.CheckFieldExists("sord"), "");
    try {
        b.SaveStructure("sord");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // Position 0 means the message starts with this text; the second check finds the cause,
        // the missing frame number, anywhere after it.
        EXPECT_EQ(std::string(e.what()).rfind("Error in ImportStructure ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("FrameNo"), std::string::npos) << e.what();
    }
    EXPECT_EQ(f.c.Count("tstructs"), 0);
    EXPECT_EQ(f.c.Count("lviews"), 0) << "no list view for a form the import refused";
}

}  // namespace formdesigntest

// A case runs only if it is named in this list, so a new function above must be added here too.
// Each one takes the server settings and the database kind.
#define QO_FORM_DESIGN_SERVER_CASES(Suite, key, kind)                                                       \
    QO_SERVER_CASES(Suite, key, kind, formdesigntest, BuildAndReadGiveTheGoldenDocuments,                   \
                    ReadHandedToTheWriteStoresWhatTheBuildStores, RenamedDCTableTravelsInTheReadDefinition, \
                    RenamedGridDCTableKeepsItsRows, GlobalVariablesFormFromTheApplicationVariables,         \
                    CheckFieldExistsNamesTheFirstEmptyDC, AFailedImportStopsTheBuildBeforeItsListView)
