#pragma once
// Cases of the schema steps that hold alike on every real server: the schema a run from empty makes equals
// the catalogue as it stands at that version, the steps' rows, and the statement forms of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/data/BaselineServerCases.h"
#include "tests/schemaupdate/UpdateServerCases.h"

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
        for (const auto& k : t->key) out += " key " + k;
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
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        const std::string name = platform::LowerCase(std::string(r->Value(i, 0)));
        std::vector<std::string> cols = baselinetest::ServerColumns(c, schema, std::string(r->Value(i, 0)));
        std::sort(cols.begin(), cols.end());
        out += name + ":";
        for (const auto& col : cols) out += " [" + col + "]";
        for (const auto& k : baselinetest::ServerKey(c, schema, std::string(r->Value(i, 0))))
            out += " key " + k;
        out += "\n";
    }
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

// A statement in the logged form traces its failure and lets the next one run; the run form raises.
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
    EXPECT_THROW(mgr.UpdatePorderOneTime(), std::exception);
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

}  // namespace updtest
