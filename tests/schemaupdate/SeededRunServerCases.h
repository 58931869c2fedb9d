#pragma once
// Cases of the steps from 7.4.4.8 to 8.1.1.0 on a real server: a project whose schema and data stand at
// version 7.3 updated by the run to 8.1.1.0 (the data carried through every step), the retirement of the
// early role table with the image conversion of the list-view step, the page order on a schema of 7.3, and
// the page details, page types and pdf flags derived from stored definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

inline void StoreXml(TQoProvider& q, const char* table, const char* name, const char* xml) {
    platform::TXMLDocument d = platform::TXMLDocument::FromXML(xml);
    q.SetStructure(table, name, name, d, false);
}

inline std::string WriteImage(Project& p, const std::string& name, const std::string& bytes) {
    const std::string file = p.gf().StartPath + "seed.bin";
    platform::ForceDirectories(p.gf().StartPath);
    platform::WriteFileBytes(file, bytes);
    p.session.dbm->WriteBlob("img", "images", "name='" + name + "'", file);
    return bytes;
}

// A schema made by the steps up to 7.3 (those entries in the ledger), holding iviews, forms, a print and a
// PDF print format, pages with menu columns, images and users, updated from 7.0 to 10.2.0.0 by the run: the
// iview columns are aligned, the forms carry pform and pdf, the pages their img and visible with the page
// order built, the unreferenced image is gone and the binary one intact, the PDF format is rewritten with
// its back-up, the page details and types come from the page definitions, the user-level groups from the
// users, wf_condition from condition (the attachment row is written when its table has just been made),
// one schema row per form, and the inbox page and iview read back.
inline void SeededRunFrom73(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    const std::vector<std::string> base = {"update32", "update33", "update731", "update733", "update736"};
    RunStepsUpTo(p, "7.3", base);
    for (const auto& [verno, step] : std::vector<std::pair<std::string, std::string>>{{"3.2", "update32"},
                                                                                      {"3.3", "update33"},
                                                                                      {"7.3", "update731"},
                                                                                      {"7.3", "update733"},
                                                                                      {"7.3", "update736"}})
        db.admin().ExecuteDirect("insert into qoschemaupdates (verno, stepname, status) values ('" + verno +
                                 "', '" + step + "', 'D')");

    StoreXml(
        q, "iviews", "iv1",
        "<root><c1 cat=\"column\"><a4>Numeric</a4><a14>Right</a14></c1><c2 cat=\"querycol\"><a4>Character"
        "</a4><a14>Right</a14></c2></root>");
    StoreXml(q, "tstructs", "sal", "<root name=\"sal\" caption=\"Sales\"><a cat=\"field\"/></root>");
    StoreXml(q, "tstructs", "pur", "<root name=\"pur\" caption=\"Purchase\"><a cat=\"field\"/></root>");
    db.admin().ExecuteDirect(
        "insert into prints (name, caption, sname, blobno) values ('p', 'P', 'tsal', 1)");
    StoreXml(q, "pdfprops", "f1",
             "<root><reportheader><t1 name=\"t1\" type=\"textbox\" top=\"50\" left=\"10\" width=\"5\" "
             "height=\"5\"/><b1 name=\"b1\" type=\"box\" top=\"5\" left=\"5\" width=\"100\" height=\"100\"/>"
             "</reportheader></root>");
    db.admin().ExecuteDirect("update pdfprops set transid = 'pur' where name = 'f1'");
    const std::string oldFormat = Scalar(db.admin(), "select props from pdfprops where name = 'f1'");
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno, img, visible) values ('pg1', 'Page one', '<root "
        "name=\"pg1\"><c1 cat=\"cntr\"/><view__iv1 cat=\"iview\" name=\"iv1\" parent=\"c1\"/></root>', 1, "
        "'logo', 'T'), ('pg2', 'Page two', '<root name=\"pg2\"><c1 cat=\"cntr\"/><c2 cat=\"cntr\"/>"
        "<tstruct__sal cat=\"tstruct\" transid=\"sal\"/></root>', 1, null, 'F')");
    for (const char* name : {"logo", "unused"})
        db.admin().ExecuteDirect(std::string("insert into images (name, blobno) values ('") + name + "', 1)");
    const std::string logo = WriteImage(p, "logo", std::string("GIF89a\x00\x01\xfe image", 15));
    db.admin().ExecuteDirect(
        "insert into qousers (username, usergroup) values ('admin', 'admin'), ('u2', 'sales'), ('u3', "
        "'stores')");
    p.gf().appverno = "7.0";

    const std::string condition = kind == "postgre" ? "condition" : "`condition`";
    const auto version = [&] { return UpdatingVersion(p); };
    std::vector<std::string> schemaRows;  // qoschema as deletefromqoschema (8.2.3.0) finds it
    {
        TupdateMgr mgr(p.provider.get());
        mgr.StandInStep = [&](TupdateMgr& m, const std::string& step) { m.EnsureStep(version(), step); };
        mgr.pbtm.SetText = [&](const std::string& text) {
            if (text == "Executing deletefromqoschema")
                schemaRows = Rows(db.admin(), "select transid, schemaname from qoschema order by transid");
            if (text == "Executing updateqoattachworkflow")
                db.admin().ExecuteDirect("insert into qoattachworkflow (wkid, transid, " + condition +
                                         ") values ('w1', 'sal', '{amount > 100}')");
        };
        mgr.execUpdate();
    }
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status <> 'D'"), "0");

    // Definitions and page order.
    const platform::TXMLNode iv = q.GetStructure("iviews", "iv1", "", "").DocumentElement();
    EXPECT_EQ(iv.FindNode("c1").FindNode("a14").Text(), "Right");
    EXPECT_EQ(iv.FindNode("c2").FindNode("a14").Text(), "Left");
    const platform::TXMLNode sal = q.GetStructure("tstructs", "sal", "", "").DocumentElement();
    const platform::TXMLNode pur = q.GetStructure("tstructs", "pur", "", "").DocumentElement();
    EXPECT_EQ(sal.Attribute("pform") + "/" + sal.Attribute("pdf"), "yes/");
    EXPECT_EQ(pur.Attribute("pform") + "/" + pur.Attribute("pdf"), "no/yes");
    const platform::TXMLNode pg1 = q.GetStructure("qopages", "pg1", "", "").DocumentElement();
    EXPECT_EQ(pg1.Attribute("img") + "/" + pg1.Attribute("visible"), "logo/T");
    const platform::TXMLDocument order = q.GetStructure("qoprops", "pageorder", "", "");
    ASSERT_FALSE(order.IsEmpty());
    EXPECT_TRUE(order.DocumentElement().FindNode("pg1"));
    EXPECT_TRUE(order.DocumentElement().FindNode("pg2"));

    // Images: the unreferenced one is gone, the binary one is as it was.
    EXPECT_EQ(Rows(db.admin(), "select name from images order by name"), std::vector<std::string>{"logo"});
    EXPECT_EQ(ImageBytes(p, "logo"), logo);

    // The PDF format, rewritten, and its back-up.
    const platform::TXMLNode head =
        q.GetStructure("pdfprops", "f1", "f1", "").DocumentElement().FindNode("reportheader");
    std::string elements;
    for (const auto& e : head.ChildElements()) elements += e.NodeName() + "(" + e.Attribute("parent") + ") ";
    EXPECT_EQ(elements, "b1() t1(b1) ");
    auto backup = db.admin().Query(
        "select table_name from information_schema.tables where table_schema = :s and lower(table_name) "
        "like 'pdfprops%\\_%'",
        {db::Param::Text("s", db.name())});
    ASSERT_EQ(backup->RowCount(), 1);
    EXPECT_EQ(
        Scalar(db.admin(), "select props from " + std::string(backup->Value(0, 0)) + " where name = 'f1'"),
        oldFormat);

    // Page details and types from the page definitions (the inbox page included).
    EXPECT_EQ(Rows(db.admin(), "select name, sname, stype from qopagedetail order by name, sname"),
              (std::vector<std::string>{"inbox|inbox|i", "pg1|iv1|i", "pg2|sal|t"}));
    EXPECT_EQ(Rows(db.admin(), "select name, pagetype from qopages order by name"),
              (std::vector<std::string>{"inbox|iinbox", "pg1|iiv1", "pg2|stem"}));

    // Users, workflow, schemas.
    EXPECT_EQ(Rows(db.admin(), "select username, usergroup from qouserlevelgroups order by username"),
              (std::vector<std::string>{"admin|default", "u2|sales", "u3|stores"}));
    EXPECT_EQ(Scalar(db.admin(), "select count(distinct startdate) from qouserlevelgroups"), "1");
    EXPECT_EQ(Rows(db.admin(), "select wkid, wf_condition from qoattachworkflow"),
              std::vector<std::string>{"w1|{amount > 100}"});
    // One schema row per form from 7.7.2.0; deletefromqoschema removes the project's own rows later.
    EXPECT_EQ(schemaRows, (std::vector<std::string>{"pur|" + p.session.dbm->Connection->ProjectName,
                                                    "sal|" + p.session.dbm->Connection->ProjectName}));
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschema"), "0");

    // The inbox, and no role table.
    EXPECT_EQ(q.GetStructure("qopages", "inbox", "", "").DocumentElement().Attribute("name"), "inbox");
    EXPECT_EQ(q.GetStructure("iviews", "inbox", "", "").DocumentElement().Attribute("caption"), "Inbox");
    EXPECT_FALSE(q.TableFound("qoroles"));
    EXPECT_FALSE(q.TableFound("qoroles_backup"));
}

// The list-view step on a schema of the catalogue: a role table with rows is kept as qoroles_backup, an
// empty one is dropped, and one with rows beside a back-up stays; the admin user joins the default group;
// the images held as text become binary with the same bytes.
inline void ListViewStepRetiresRolesAndConvertsImages(const testsupport::ServerSettings& s,
                                                      const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    const auto roles = [&](int rows) {
        db.admin().ExecuteDirect("create table qoroles (rolename varchar(50), roledesc varchar(100))");
        for (int i = 0; i < rows; ++i)
            db.admin().ExecuteDirect("insert into qoroles (rolename, roledesc) values ('r" +
                                     std::to_string(i) + "', 'role')");
    };
    roles(2);
    db.admin().ExecuteDirect("insert into qousers (username, usergroup, groupno) values ('admin', 'x', 7)");
    ImagesAsText(db, kind);
    db.admin().ExecuteDirect(
        "insert into images (name, blobno, img) values ('one', 1, 'BM first image'), ('utf', 1, "
        "'caf\xc3\xa9')");

    TupdateMgr mgr(p.provider.get());
    mgr.CreatelViewTable();
    EXPECT_FALSE(q.TableFound("qoroles"));
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoroles_backup"), "2");
    EXPECT_EQ(Rows(db.admin(), "select usergroup, groupno from qousers where username = 'admin'"),
              std::vector<std::string>{"default|1"});
    EXPECT_TRUE(mgr.ColumnIsBinary("images", "img"));
    EXPECT_EQ(ImageBytes(p, "one"), "BM first image");
    EXPECT_EQ(ImageBytes(p, "utf"), "caf\xc3\xa9");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qopages where name = 'inbox'"), "1");

    roles(0);
    mgr.CreatelViewTable();
    EXPECT_FALSE(q.TableFound("qoroles"));
    roles(1);
    mgr.CreatelViewTable();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoroles"), "1");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoroles_backup"), "2");
    EXPECT_EQ(ImageBytes(p, "one"), "BM first image");
}

// From a schema of 7.3 with the page order made, the menu columns type, parent, ordno and levelno are
// added and the page order is read up to its first entry (the page reader gives no page); with all six
// columns there the step ends at once.
inline void PageOrderOnASchemaOf73(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    RunStepsUpTo(p, "7.3", {"update32", "update33", "update731", "update733", "update736"});
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno, img, visible) values ('pg1', 'Page one', "
        "'<root name=\"pg1\"/>', 1, 'a.bmp', 'T')");
    TupdateMgr mgr(p.provider.get());
    mgr.CreatePageOrder();
    for (const char* c : {"type", "parent", "ordno", "levelno"})
        EXPECT_FALSE(q.FieldFound(c, "qopages")) << c;
    p.trace.clear();
    mgr.UpdatePorderOneTime();
    for (const char* c : {"img", "visible", "type", "parent", "ordno", "levelno"})
        EXPECT_TRUE(q.FieldFound(c, "qopages")) << c;
    EXPECT_NE(std::find_if(p.trace.begin(), p.trace.end(),
                           [](const std::string& t) {
                               return t == "The page pg1 cannot be read" ||
                                      t == "The page inbox cannot be read";
                           }),
              p.trace.end());
    EXPECT_EQ(mgr.AddPageOrderColumns(), 6);
    p.trace.clear();
    mgr.UpdatePorderOneTime();
    EXPECT_TRUE(p.trace.empty());
}

// Page details and types from stored page definitions: one container with an iview item, two containers
// with a form item, a tree item, an item without a target; a page whose definition is no XML keeps its
// type. The pdf flag walk ends at a PDF format whose form is not stored, with its trace line.
inline void PageDetailsTypesAndPdfFlags(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno) values "
        "('p1', 'P1', '<root name=\"p1\"><c cat=\"cntr\"/><view__inbox cat=\"iview\" "
        "name=\"inbox\"/></root>', "
        "1), "
        "('p2', 'P2', '<root name=\"p2\"><c cat=\"cntr\"/><d cat=\"CNTR\"/><tstruct__abc cat=\"tstruct\" "
        "transid=\"abc\"/></root>', 1), "
        "('p3', 'P3', '<root name=\"p3\"><tree__t1 cat=\"Tree\" transid=\"t1\"/><x cat=\"iview\"/></root>', "
        "1), "
        "('p4', 'P4', '<root name=\"p4\"><n cat=\"img\"/></root>', 1)");
    TupdateMgr mgr(p.provider.get());
    p.trace.clear();
    mgr.CreateQoPageDetail();
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(), "Creating qopagedetail table"), p.trace.end());
    EXPECT_EQ(Rows(db.admin(), "select name, sname, stype from qopagedetail order by name, sname"),
              (std::vector<std::string>{"p1|inbox|i", "p2|abc|t"}));
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno, pagetype) values ('p5', 'P5', 'no xml <', 1, "
        "'old')");
    mgr.UpdPageType();
    EXPECT_EQ(Rows(db.admin(), "select name, pagetype from qopages order by name"),
              (std::vector<std::string>{"p1|iinbox", "p2|stem", "p3|", "p4|", "p5|old"}));

    StoreXml(q, "tstructs", "sal", "<root name=\"sal\" caption=\"Sales\"/>");
    StoreXml(q, "pdfprops", "f1", "<root/>");
    StoreXml(q, "pdfprops", "f2", "<root/>");
    db.admin().ExecuteDirect("update pdfprops set transid = 'sal' where name = 'f1'");
    db.admin().ExecuteDirect("update pdfprops set transid = 'nos' where name = 'f2'");
    p.trace.clear();
    mgr.UpdatePdfFlagToTStructsXML();
    EXPECT_EQ(p.trace.front(), "Updating pdf Attributes for TStructs");
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(),
                        "error encounterd while executing The form nos is not stored"),
              p.trace.end());
}

// The workflow step on a schema that has its tables deletes the user-level groups it finds and writes one
// row per user, with one start date (a user without a group gets an empty one).
inline void WorkflowStepRewritesUserLevelGroups(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db.admin().ExecuteDirect(
        "insert into qousers (username, usergroup) values ('a', 'g1'), ('b', 'g2'), ('c', null)");
    db.admin().ExecuteDirect("insert into qouserlevelgroups (username, usergroup) values ('old', 'x')");
    TupdateMgr mgr(p.provider.get());
    p.trace.clear();
    mgr.WorkflowRelated();
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(), "Creating work flow related"), p.trace.end());
    EXPECT_EQ(Rows(db.admin(), "select username, usergroup from qouserlevelgroups order by username"),
              (std::vector<std::string>{"a|g1", "b|g2", "c|"}));
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qouserlevelgroups where startdate is null"), "0");
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_SEEDED_RUN_SERVER_CASES(Suite, server, kind)                                \
    QO_SERVER_CASES(Suite, server, kind, updtest, SeededRunFrom73,                     \
                    ListViewStepRetiresRolesAndConvertsImages, PageOrderOnASchemaOf73, \
                    PageDetailsTypesAndPdfFlags, WorkflowStepRewritesUserLevelGroups)
