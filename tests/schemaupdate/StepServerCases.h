#pragma once
// Cases of the schema steps that hold alike on every real server: the schema a run from empty makes equals
// the catalogue as it stands at that version, the steps' rows, and the statement forms of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "models/uEvaluatorSeam.h"
#include "models/uViewDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "tests/data/BaselineServerCases.h"
#include "tests/schemaupdate/UpdateServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

// The steps of the version list up to `upto`, in order: a built one of `run` runs, any other makes its
// catalogue objects.
inline void RunStepsUpTo(Project& p, const std::string& upto, const std::vector<std::string>& run) {
    TupdateMgr mgr(p.provider.get());
    const double last = p.gf().GetNumericVerNo(upto);
    for (const auto& e : mgr.updVerDetails->tv) {
        if (p.gf().GetNumericVerNo(e->verno) > last) break;
        const TUpdateStep* row = TupdateMgr::FindStep(e->progname);
        if (row && row->run && std::find(run.begin(), run.end(), e->progname) != run.end())
            row->run(mgr);
        else
            mgr.EnsureStep(e->verno, e->progname);
    }
}

// The version of the entry a run is at: that of the last ">> Updating version" line of the trace.
inline std::string UpdatingVersion(const Project& p) {
    std::string v;
    for (const std::string& t : p.trace)
        if (t.rfind(">> Updating version ", 0) == 0) v = t.substr(20);
    return v;
}

// The update run through the last entry of `upto`, stopped as the first entry after it begins; the steps
// this program does not build stand in by the ensure of their catalogue objects (each named to `standIns`
// when given).
inline void RunUpTo(Project& p, const std::string& upto, std::vector<std::string>* standIns) {
    const double last = p.gf().GetNumericVerNo(upto);
    const auto version = [&] { return UpdatingVersion(p); };
    TupdateMgr mgr(p.provider.get());
    mgr.pb = [&] {
        if (p.gf().GetNumericVerNo(version()) > last) throw std::runtime_error("stop after " + upto);
    };
    mgr.StandInStep = [&](TupdateMgr& m, const std::string& step) {
        if (standIns) standIns->push_back(step);
        m.EnsureStep(version(), step);
    };
    try {
        mgr.execUpdate();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "stop after " + upto);
    }
}

// The catalogue's tables and columns that steps up to `upto` make, as information_schema reports them
// (columns in name order), and the keys.
inline std::string CatalogueAt(TGeneralFunctions& gf, const std::string& kind, const std::string& upto) {
    const double last = gf.GetNumericVerNo(upto);
    const auto made = [&](const schemacatalog::BaselineMaker& m) {
        return !m.Release() && gf.GetNumericVerNo(m.version) <= last;
    };
    std::string out;
    std::vector<std::string> tables;
    for (const auto& t : schemacatalog::PlatformTables().tables)
        if (made(t.maker)) tables.push_back(t.name);
    std::sort(tables.begin(), tables.end());
    for (const std::string& name : tables) {
        const auto* t = schemacatalog::PlatformTables().Find(name);
        std::vector<std::string> cols;
        for (const auto& c : t->columns)
            if (made(c.maker)) cols.push_back(baselinetest::Reported(kind, c));
        std::sort(cols.begin(), cols.end());
        out += name + ":";
        for (const auto& c : cols) out += " [" + c + "]";
        if (baselinetest::KeyMade(*t, made))
            for (const auto& k : t->key) out += " key " + k;
        for (const auto& u : baselinetest::Uniques(*t, made)) out += " unique " + u;
        out += "\n";
    }
    return out;
}

// The same text from the server.
inline std::string ServerAt(db::IDbConnection& c, const std::string& schema) {
    auto r = c.Query(
        "select table_name from information_schema.tables where table_schema = :s and table_type = 'BASE "
        "TABLE' order by table_name",
        {db::Param::Text("s", schema)});
    // In the order CatalogueAt sorts names (the server's collation may place "_" elsewhere).
    std::vector<std::string> lines;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::string out;
        const std::string name = platform::LowerCase(std::string(r->Value(i, 0)));
        std::vector<std::string> cols = baselinetest::ServerColumns(c, schema, std::string(r->Value(i, 0)));
        std::sort(cols.begin(), cols.end());
        out += name + ":";
        for (const auto& col : cols) out += " [" + col + "]";
        for (const auto& k : baselinetest::ServerKey(c, schema, std::string(r->Value(i, 0))))
            out += " key " + k;
        for (const auto& u : baselinetest::ServerUniques(c, schema, std::string(r->Value(i, 0))))
            out += " unique " + u;
        lines.push_back(out + "\n");
    }
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
    });
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
}

// From an empty schema through the base-table steps of the first versions the schema is the catalogue's
// at 7.4.4.8; the ensure of each step then has nothing left to make. The inbox page and iview rows are
// stored.
inline void BaseStepsFromEmpty(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    RunStepsUpTo(p, "7.4.4.8",
                 {"update32", "update33", "update731", "update733", "update736", "update741", "update7444"});
    EXPECT_EQ(ServerAt(db.admin(), db.name()), CatalogueAt(p.gf(), kind, "7.4.4.8"));
    EXPECT_FALSE(p.provider->TableFound("qoroles"));  // a later step drops it

    const schemacatalog::BaselineInventory& cat = schemacatalog::PlatformTables();
    const auto live = schemaensure::ReadLiveSchema(db.admin());
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    for (const auto& e : list.tv) {
        if (p.gf().GetNumericVerNo(e->verno) > p.gf().GetNumericVerNo("7.4.4.8")) break;
        EXPECT_EQ(schemaensure::EnsurePlan(
                      kind, cat, schemaensure::TaggedWith(e->verno, e->progname), live,
                      [&](const auto& row) { return schemaensure::SeedRowPresent(db.admin(), cat, row); }),
                  std::vector<std::string>{})
            << e->progname;
    }

    const platform::TXMLDocument inbox = p.provider->GetStructure("qopages", "inbox", "", "");
    const platform::TXMLNode root = inbox.DocumentElement();
    EXPECT_EQ(root.Attribute("caption"), "Inbox Messages");
    EXPECT_EQ(root.Attribute("updusername"), "admin");
    EXPECT_EQ(root.FindNode("relations").FindNode("r1").FindNode("p1").Attribute("v"), ":recordid");
    EXPECT_EQ(Scalar(db.admin(), "select caption from qopages where name = 'inbox'"), "inbox");
    EXPECT_EQ(Scalar(db.admin(), "select caption from iviews where name = 'inbox' and blobno = 1"), "Inbox");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from iviews where props is null"), "1");
    const std::vector<std::string> headings = {"Executing update32", "Executing update731",
                                               "Executing update733", "Executing Update736",
                                               "Executing Update741"};
    std::vector<std::string> seen;
    for (const auto& t : p.trace)
        if (std::find(headings.begin(), headings.end(), t) != headings.end()) seen.push_back(t);
    EXPECT_EQ(seen, headings);
}

// A statement in the logged form traces its failure and lets the next one run; the run form raises. The
// guard forms pass over only failures that say the object is there or missing.
inline void StatementForms(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    TupdateMgr mgr(p.provider.get());
    p.trace.clear();
    using Item = TupdateMgr::TStepItem;
    mgr.RunPlan({{Item::Heading, "Executing qot", ""},
                 {Item::Logged, "create table qot_f (a int)", ""},
                 {Item::Logged, "create table qot_f (a int)", ""},
                 {Item::Run, "insert into qot_f (a) values (1)", ""}});
    ASSERT_EQ(p.trace.size(), 4u);
    EXPECT_EQ(p.trace[0], "Executing qot");
    EXPECT_EQ(p.trace[1], "Firing SQL create table qot_f (a int) <OK>");
    EXPECT_EQ(p.trace[2].rfind("Firing SQL create table qot_f (a int) <error> ", 0), 0u) << p.trace[2];
    EXPECT_EQ(p.trace[3], "Firing SQL insert into qot_f (a) values (1) <OK>");
    EXPECT_THROW(mgr.RunPlan({{Item::Run, "create table qot_f (a int)", ""}}), std::exception);
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qot_f"), "1");

    // Each guard form passes over a failure that says the object is there already or missing, and raises
    // on a statement the server cannot take as written: a syntax error, a qualifier that names no schema, a
    // value the column cannot hold.
    db.admin().ExecuteDirect("create table qot_g (v varchar(3))");
    struct Case {
        Item::Form form;
        std::string sql;
        bool passed;
    };
    const std::string add = kind == "postgre" ? "add column" : "add";
    const std::vector<Case> cases = {
        {Item::Logged, "create table qot_f (a int)", true},
        {Item::Noted, "alter table qot_f " + add + " a int", true},
        {Item::Silent, "drop table qot_none", true},
        {Item::Failures, "alter table qot_none " + add + " b int", true},
        {Item::Stopping, "update qot_f set nosuch = 1", true},
        {Item::Guarded, "create index qot_fi on qot_none (a)", true},
        {Item::Logged, "create tabel qot_h (a int)", false},
        {Item::Noted, "alter table qot_f add", false},
        {Item::Failures, "ALTER TABLE qotest\\" + db.name() + ".qot_f ADD b int", false},
        {Item::Silent, "insert into qot_g (v) values ('too long')", false},
        {Item::Stopping, "insert into qot_f (a) values ('x')", false},
        {Item::Guarded, "create tabel qot_h (a int)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.passed)
            EXPECT_NO_THROW(mgr.RunPlan({{c.form, c.sql, ""}}));
        else
            EXPECT_THROW(mgr.RunPlan({{c.form, c.sql, ""}}), db::DbError);
    }
}

// The definition rewrites on a schema of the catalogue (the provider that stores definitions writes all of
// its columns): the alignment of non-numeric iview columns, the print-form flag, the page-order document
// with the drop of the page columns, and the menu columns added back.
inline void RewriteSteps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    platform::TXMLDocument iv = platform::TXMLDocument::FromXML(
        "<root><c1 cat=\"column\"><a4>Numeric</a4><a14>Right</a14></c1><c2 cat=\"querycol\"><a4>n</a4><a14>"
        "Right</a14></c2><c3 cat=\"column\"><a4>N</a4><a14>Right</a14></c3><c4 cat=\"querycol\"><a4>"
        "Character</a4><a14>Right</a14></c4><c5 cat=\"param\"><a4>Character</a4></c5></root>");
    q.SetStructure("iviews", "iv1", "Orders", iv, false);
    for (const char* form : {"sal", "pur"}) {
        platform::TXMLDocument f = platform::TXMLDocument::FromXML("<root><a cat=\"field\"/></root>");
        q.SetStructure("tstructs", form, form, f, false);
    }
    db.admin().ExecuteDirect(
        "insert into prints (name, caption, sname, blobno) values ('p', 'P', 'TSal', 1)");
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno, img, visible) values ('pg1', 'Page one', "
        "'<root name=\"pg1\"><x cat=\"cntr\"/></root>', 1, 'a.bmp', 'T')");
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, props, blobno) values ('pg2', 'Page two', '<root/>', 1)");

    TupdateMgr mgr(p.provider.get());
    mgr.AlignmentCorrection();
    const platform::TXMLNode r = q.GetStructure("iviews", "iv1", "", "").DocumentElement();
    std::string aligned;
    for (const char* c : {"c1", "c2", "c3", "c4"}) aligned += r.FindNode(c).FindNode("a14").Text() + " ";
    EXPECT_EQ(aligned, "Right Right Left Left ");
    EXPECT_FALSE(r.FindNode("c5").FindNode("a14"));

    mgr.UpdatePrintForm();
    EXPECT_EQ(q.GetStructure("tstructs", "sal", "", "").DocumentElement().Attribute("pform"), "yes");
    EXPECT_EQ(q.GetStructure("tstructs", "pur", "", "").DocumentElement().Attribute("pform"), "no");

    mgr.CreatePageOrder();
    const platform::TXMLNode page = q.GetStructure("qopages", "pg1", "", "").DocumentElement();
    EXPECT_EQ(page.Attribute("img"), "a.bmp");
    EXPECT_EQ(page.Attribute("visible"), "T");
    EXPECT_TRUE(page.FindNode("x"));
    const platform::TXMLDocument order = q.GetStructure("qoprops", "pageorder", "", "");
    ASSERT_FALSE(order.IsEmpty());
    ASSERT_EQ(order.DocumentElement().ChildCount(), 2);
    const platform::TXMLNode first = order.DocumentElement().FindNode("pg1");
    EXPECT_EQ(first.Text(), "Page one");
    EXPECT_EQ(first.Attribute("img"), "a.bmp");
    EXPECT_EQ(order.DocumentElement().FindNode("pg2").Attribute("visible"), "");
    for (const char* c : {"img", "visible", "ordno"}) EXPECT_FALSE(q.FieldFound(c, "qopages")) << c;

    // The three columns come back; the page reader gives no page, so the step then ends at the first entry.
    p.trace.clear();
    mgr.UpdatePorderOneTime();
    EXPECT_TRUE(p.trace.back() == "The page pg1 cannot be read" ||
                p.trace.back() == "The page pg2 cannot be read")
        << p.trace.back();
    for (const char* c : {"img", "visible", "type", "parent", "ordno", "levelno"})
        EXPECT_TRUE(q.FieldFound(c, "qopages")) << c;
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qopages where visible is null"), "2");
    p.trace.clear();
    EXPECT_EQ(mgr.AddPageOrderColumns(), 6);
    mgr.UpdatePorderOneTime();  // every column there: it ran before
    EXPECT_TRUE(p.trace.empty());

    // With an empty page order the pages without a visible flag get "F".
    db.admin().ExecuteDirect("alter table qopages drop " + std::string(kind == "postgre" ? "column " : "") +
                             "levelno");
    platform::TXMLDocument empty = platform::TXMLDocument::FromXML("<root></root>");
    q.SetStructure("qoprops", "pageorder", "pageorder", empty, false);
    mgr.UpdatePorderOneTime();
    EXPECT_EQ(Scalar(db.admin(), "select visible from qopages where name = 'pg2'"), "F");
    EXPECT_TRUE(q.FieldFound("levelno", "qopages"));

    // The work files are in the run's own folder under temp, which goes when the run ends.
    const std::string folder = mgr.RunFolder();
    EXPECT_EQ(folder.rfind(p.gf().StartPath + "temp\\", 0), 0u) << folder;
    EXPECT_TRUE(platform::FileExists(folder + "pageorder.xml"));
    mgr.RemoveRunFolder();
    EXPECT_FALSE(platform::DirectoryExists(folder));
}

// The kind's statement that turns images.img into a long-text column, as images were kept before 7.5.
inline void ImagesAsText(TestDb& db, const std::string& kind) {
    if (kind == "postgre") {
        db.admin().ExecuteDirect("alter table images drop column img");
        db.admin().ExecuteDirect("alter table images add column img text");
    } else {
        db.admin().ExecuteDirect("alter table images modify img longtext");
    }
}

inline std::vector<std::string> Rows(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::string row;
        for (int j = 0; j < r->ColumnCount(); ++j)
            row += (j ? "|" : "") + (r->IsNull(i, j) ? std::string("<null>") : std::string(r->Value(i, j)));
        out.push_back(row);
    }
    return out;
}

inline std::string ImageBytes(Project& p, const std::string& name) {
    const std::string file = p.gf().StartPath + "read.bin";
    p.session.dbm->ReadBlob("img", "images", "name='" + name + "'", file);
    return platform::ReadFileBytes(file);
}

// The reference count keeps the images that pages, forms, iviews, trees and the page order name (an
// image named only by a page root's img included) and deletes the others with all their pieces.
// ImageUpdate leaves binary images alone, carries text images over byte for byte (an image in two
// pieces once), and stops with the images as they were when the copy fails after the add.
inline void ImageSteps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    const auto store = [&](const char* table, const char* name, const char* xml) {
        platform::TXMLDocument d = platform::TXMLDocument::FromXML(xml);
        q.SetStructure(table, name, name, d, false);
    };
    store("tstructs", "sal", "<root><comps><b1 img=\"used\"/><b2 img=\"\"/></comps></root>");
    store("iviews", "iv1", "<root><comps><b1 img=\"used\"/></comps></root>");
    store("qopages", "pg1", "<root img=\"rootonly\"><i cat=\"img\" file=\"used\"/><j cat=\"img\"/></root>");
    store("qoptree", "tr1", "<root gimage=\"treeg\"><n1 image=\"treenode\"/></root>");
    for (const char* row :
         {"'used', 1", "'rootonly', 1", "'treeg', 1", "'treenode', 1", "'unused', 1", "'unused', 2"})
        db.admin().ExecuteDirect(std::string("insert into images (name, blobno) values (") + row + ")");
    TupdateMgr mgr(p.provider.get());
    mgr.UpdateImgTable(true);
    EXPECT_EQ(Rows(db.admin(), "select name, imgcount from images order by name"),
              (std::vector<std::string>{"rootonly|1", "treeg|1", "treenode|1", "used|3"}));

    // Binary images stay as they are.
    db.admin().ExecuteDirect("delete from images");
    db.admin().ExecuteDirect("insert into images (name, blobno) values ('bin', 1)");
    const std::string bytes("GIF89a\x01\x00\xff\x80 image", 17);
    const std::string file = p.gf().StartPath + "img.bin";
    platform::ForceDirectories(p.gf().StartPath);
    platform::WriteFileBytes(file, bytes);
    p.session.dbm->WriteBlob("img", "images", "name='bin'", file);
    mgr.ImageUpdate();
    EXPECT_EQ(ImageBytes(p, "bin"), bytes);

    // Text images become binary with the same bytes.
    db.admin().ExecuteDirect("delete from images");
    ImagesAsText(db, kind);
    db.admin().ExecuteDirect(
        "insert into images (name, blobno, img) values ('one', 1, 'BM first image'), ('two', 1, 'abc'), "
        "('two', 2, 'def'), ('none', 1, null)");
    EXPECT_FALSE(mgr.ColumnIsBinary("images", "img"));
    mgr.ImageUpdate();
    EXPECT_TRUE(mgr.ColumnIsBinary("images", "img"));
    EXPECT_FALSE(q.FieldFound("imgtmp", "images"));
    EXPECT_EQ(ImageBytes(p, "one"), "BM first image");
    EXPECT_EQ(ImageBytes(p, "two"), "abcdef");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from images where name = 'none'"), "1");

    // A copy that fails after the add leaves img as it was.
    db.admin().ExecuteDirect("delete from images");
    ImagesAsText(db, kind);
    db.admin().ExecuteDirect("insert into images (name, blobno, img) values ('one', 1, 'BM first image')");
    db.admin().ExecuteDirect(std::string("alter table images add ") + (kind == "postgre" ? "column " : "") +
                             "imgtmp integer");
    EXPECT_THROW(mgr.ImageUpdate(), std::exception);
    EXPECT_FALSE(mgr.ColumnIsBinary("images", "img"));
    EXPECT_EQ(Scalar(db.admin(), "select img from images where name = 'one'"), "BM first image");
}

// The publishing step makes publishprops.uploadtype (four characters, default 'FTP') and sets it on every
// row; the stored upload types of a second run are set again, as the step's text does.
inline void PublishingUploadType(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::Only({"publishprops"}));
    db.admin().ExecuteDirect("alter table publishprops drop column uploadtype");
    db.admin().ExecuteDirect("insert into publishprops (servername) values ('one')");
    Project p(db, kind, s);
    TupdateMgr mgr(p.provider.get());
    mgr.AlterPublishPropsTable();
    const auto live = schemaensure::ReadLiveSchema(db.admin()).tables.at("publishprops");
    ASSERT_EQ(live.count("uploadtype"), 1u);
    EXPECT_EQ(live.at("uploadtype").length, 4);
    db.admin().ExecuteDirect("insert into publishprops (servername) values ('two')");
    EXPECT_EQ(Rows(db.admin(), "select servername, uploadtype from publishprops order by servername"),
              (std::vector<std::string>{"one|FTP", "two|FTP"}));
    db.admin().ExecuteDirect("update publishprops set uploadtype = 'HTTP'");
    mgr.AlterPublishPropsTable();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from publishprops where uploadtype = 'FTP'"), "2");
}

// Widths a user's text is written into: a task table whose task text was made bounded (as a schema of an
// earlier program has it) gets the catalogue's long text from AddFieldsForWorkflowMail, and a caption, an
// approver's note of 600 characters and the request then fit; an attachment of a workflow to a form is
// unique (the attachment of a form's several conditions, whose workflow is unset, stays possible). A failed
// statement's message names its table where the server's does not.
inline void WorkflowTextWidths(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db.admin().ExecuteDirect(kind == "postgre" ? "alter table qotasks alter column message type varchar(500)"
                                               : "alter table qotasks modify message varchar(500)");
    TupdateMgr mgr(p.provider.get());
    mgr.AddFieldsForWorkflowMail();
    const std::string message = "Sales (" + std::string(600, 'n') + ")  : Your Action is Required";
    db.admin().Execute("insert into qotasks (towhom, message) values ('u1', :m)",
                       {db::Param::Text("m", message)});
    EXPECT_EQ(Scalar(db.admin(), "select message from qotasks where towhom = 'u1'"), message);
    p.trace.clear();
    mgr.AddFieldsForWorkflowMail();  // the long text stays
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("qotasks"), std::string::npos) << t;

    db.admin().ExecuteDirect("insert into qoattachworkflow (wkid, transid) values ('w1', 'sinv')");
    EXPECT_THROW(
        db.admin().ExecuteDirect("insert into qoattachworkflow (wkid, transid) values ('w1', 'sinv')"),
        db::DbError);
    db.admin().ExecuteDirect("insert into qoattachworkflow (transid) values ('sinv')");

    using Item = TupdateMgr::TStepItem;
    db.admin().ExecuteDirect("create table qot_w (v varchar(3))");
    try {
        mgr.RunPlan({{Item::Run, "insert into qot_w (v) values ('far too long')", ""}});
        ADD_FAILURE() << "the insert went through";
    } catch (const db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("qot_w"), std::string::npos) << e.what();
    }
}

// The one-time rewrite of the PDF formats: a back-up table with the old rows, elements sorted by top (a
// swapped element keeps only its type's attributes, equal tops keep their order), the parents of
// elements inside a box (strictly inside), format "new", the transid back; a format marked new is left
// alone. A format that is no XML stops the run with the step's name.
inline void PdfFormatSteps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    TQoProvider& q = *p.provider;
    const auto store = [&](const char* name, const char* xml, const char* transid) {
        platform::TXMLDocument d = platform::TXMLDocument::FromXML(xml);
        q.SetStructure("pdfprops", name, name, d, false);
        db.admin().ExecuteDirect(std::string("update pdfprops set transid = '") + transid +
                                 "' where name = '" + name + "'");
    };
    store(
        "f1",
        "<root><reportheader>"
        "<t1 name=\"t1\" type=\"textbox\" top=\"50\" left=\"10\" width=\"5\" height=\"5\" fontcolor=\"red\" "
        "junk=\"x\"><sub/></t1>"
        "<b1 name=\"b1\" type=\"box\" top=\"5\" left=\"5\" width=\"100\" height=\"100\" linestyle=\"solid\" "
        "fontcolor=\"no\"/>"
        "<t2 name=\"t2\" type=\"textbox\" top=\"50\" left=\"5\" width=\"5\" height=\"5\" junk=\"y\"/>"
        "</reportheader><page><controls><band><g1 type=\"grid\" top=\"9\" left=\"1\" width=\"1\" "
        "height=\"1\"/><i1 type=\"image\" top=\"2\" left=\"1\" width=\"1\" height=\"1\" field=\"f\"/></band>"
        "</controls></page></root>",
        "sal");
    store("f2", "<root/>", "pur");
    store("f3", "<root format=\"new\"><reportheader><a top=\"9\"/><b top=\"1\"/></reportheader></root>",
          "inv");
    const std::string before = Scalar(db.admin(), "select props from pdfprops where name = 'f1'");

    TupdateMgr mgr(p.provider.get());
    mgr.UpdatePdfFormat();
    const platform::TXMLNode f1 = q.GetStructure("pdfprops", "f1", "f1", "").DocumentElement();
    EXPECT_EQ(f1.Attribute("format"), "new");
    const platform::TXMLNode head = f1.FindNode("reportheader");
    std::string order;
    for (const auto& e : head.ChildElements()) order += e.NodeName() + "(" + e.Attribute("parent") + ") ";
    EXPECT_EQ(order, "b1() t1(b1) t2() ");
    EXPECT_FALSE(head.FindNode("t1").HasAttribute("junk"));
    EXPECT_FALSE(head.FindNode("t1").FindNode("sub"));
    EXPECT_EQ(head.FindNode("t1").Attribute("fontcolor"), "red");
    EXPECT_FALSE(head.FindNode("b1").HasAttribute("fontcolor"));
    EXPECT_EQ(head.FindNode("t2").Attribute("junk"), "y");
    const platform::TXMLNode band = f1.FindNode("page").FindNode("controls").FindNode("band");
    EXPECT_EQ(band.ChildElements().front().NodeName(), "i1");
    EXPECT_EQ(q.GetStructure("pdfprops", "f2", "f2", "").DocumentElement().Attribute("format"), "new");
    EXPECT_EQ(q.GetStructure("pdfprops", "f3", "f3", "")
                  .DocumentElement()
                  .FindNode("reportheader")
                  .ChildElements()
                  .front()
                  .NodeName(),
              "a");
    EXPECT_EQ(Rows(db.admin(), "select name, transid from pdfprops order by name"),
              (std::vector<std::string>{"f1|sal", "f2|pur", "f3|inv"}));
    auto t = db.admin().Query(
        "select table_name from information_schema.tables where table_schema = :s and lower(table_name) "
        "like 'pdfprops%\\_%'",
        {db::Param::Text("s", db.name())});
    ASSERT_EQ(t->RowCount(), 1);
    const std::string table = platform::LowerCase(std::string(t->Value(0, 0)));
    EXPECT_EQ(table.substr(0, 8), "pdfprops");
    EXPECT_EQ(Scalar(db.admin(), "select props from " + table + " where name = 'f1'"), before);

    // A format that is no XML: the run stops at the step.
    db.admin().ExecuteDirect("update pdfprops set props = 'no xml <' where name = 'f2'");
    db.admin().ExecuteDirect("update pdfprops set props = '<root/>' where name = 'f1'");
    p.gf().appverno = "7.6.4.1";
    p.gf().exeverno = "7.6.4.2";
    TupdateMgr run(p.provider.get());
    run.StandInStep = [](TupdateMgr&, const std::string&) {};
    try {
        run.execUpdate();
        ADD_FAILURE() << "the run went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error in update step updatepdfformat (7.6.4.2): ", 0), 0u)
            << e.what();
    }
}

// The built-in inbox: only its two rows are replaced (the page row without its menu columns), the
// definitions are stored as they stand, the iview opens with TViewDef and the page with the page reader.
// A second run leaves the same rows.
inline void InboxStep(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db.admin().ExecuteDirect(
        "insert into qopages (name, caption, blobno, type, parent, ordno, levelno) values ('inbox', 'old', "
        "1, "
        "'p', 'Head1', 3, 1), ('pg1', 'Page one', 1, 'p', 'Head1', 4, 1)");
    db.admin().ExecuteDirect("insert into iviews (name, caption, blobno) values ('inbox', 'old', 1)");
    for (int run = 0; run < 2; ++run) {
        TupdateMgr mgr(p.provider.get());
        p.trace.clear();
        mgr.UpdateInbox();
        EXPECT_EQ(p.trace.front(), "Executing UpdateInbox");
        EXPECT_EQ(
            Rows(db.admin(),
                 "select name, caption, blobno, visible, type, parent, ordno, levelno from qopages order "
                 "by name"),
            (std::vector<std::string>{"inbox|Inbox|1|F|<null>|<null>|<null>|<null>",
                                      "pg1|Page one|1|<null>|p|Head1|4|1"}));
        EXPECT_EQ(Rows(db.admin(), "select name, caption, blobno from iviews"),
                  (std::vector<std::string>{"inbox|Inbox|1"}));
    }
    platform::TStringStream text;
    p.session.dbm->ReadMemo("props", "iviews", "name = 'inbox'", text);
    EXPECT_EQ(text.DataString(), TupdateMgr::InboxIviewDefinition());
    text.Clear();
    p.session.dbm->ReadMemo("props", "qopages", "name = 'inbox'", text);
    EXPECT_EQ(text.DataString(), TupdateMgr::InboxPageDefinition());

    DefinitionServices().NewTransactionEvaluator = NewTransactionEvaluator;
    struct Reset {
        ~Reset() { DefinitionServices().NewTransactionEvaluator = nullptr; }
    } reset;
    viewdef::TViewDef view(*p.provider, "inbox", "", "");
    EXPECT_EQ(view.Caption, "Inbox");
    ASSERT_EQ(view.cols.size(), 6u);
    ASSERT_EQ(view.params.size(), 1u);
    ASSERT_EQ(view.sqls.size(), 1u);
    const platform::TXMLDocument page = p.provider->GetStructure("qopages", "inbox", "", "");
    ASSERT_FALSE(page.IsEmpty());
    EXPECT_EQ(page.DocumentElement().FindNode("view__inbox").Attribute("name"), "inbox");
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_STEP_SERVER_CASES(Suite, server, kind)                                                            \
    QO_SERVER_CASES(Suite, server, kind, updtest, BaseStepsFromEmpty, ImageSteps, PdfFormatSteps, InboxStep, \
                    StatementForms, PublishingUploadType, RewriteSteps, WorkflowTextWidths)
