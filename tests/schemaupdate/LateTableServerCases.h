#pragma once
// Cases of the steps of 8.9 to 9.6 that hold alike on every real server: the run from a schema made by the
// updater up to 8.9.0.3 to the last entry of 9.6.0.0 (history cancel columns, user columns, application
// manager, saved views split per list view, the tables a second time), a history's change time widened,
// and the custom-view migration on a table made by hand, beside an earlier back-up, and with a copy made to
// fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/schemaupdate/LaterStepServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

// The saved views of one form in the old layout: one child per view, its cond naming the list view.
inline platform::TXMLDocument OldCustomViews() {
    return platform::TXMLDocument::FromXML(
        "<root><v1><cond name=\"LV1\"/><sort>a</sort></v1><v2><cond name=\"lv2\"/></v2><v3><cond "
        "name=\"lv1\"/></v3><v4><cond name=\"nolist\"/></v4><v5/></root>");
}

// The names of the children of the custom-view document of (name, user, transid).
inline std::string ViewsOf(Project& p, const std::string& name, const std::string& user,
                           const std::string& transid) {
    const platform::TXMLDocument d = p.provider->GetStructure("qocustomviews", name, "", "", user, transid);
    std::string out;
    if (d.IsEmpty()) return "<none>";
    for (const auto& e : d.DocumentElement().ChildElements()) out += (out.empty() ? "" : " ") + e.NodeName();
    return out;
}

// The primary-key columns of `table`, in order, from information_schema.
inline std::string KeyColumns(db::IDbConnection& c, const std::string& schema, const std::string& table) {
    std::string out;
    for (const auto& k : baselinetest::ServerKey(c, schema, table)) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// Three list views of form sinv (two users, one of user "All") and the old document of the form's views.
// With `imported`, the document is stored as an import stores it: without the creation stamps (createdon,
// createdby), which the split then gives each view.
inline void SeedCustomViews(Project& p, db::IDbConnection& a, bool imported = false) {
    a.ExecuteDirect(
        "insert into lviews (name, caption, blobno, username, transid) values ('lv1', 'One', 1, 'ann', "
        "'sinv'), "
        "('lv2', 'Two', 1, 'bob', 'sinv'), ('lv3', 'Three', 1, 'All', 'sinv'), ('lv4', 'Four', 1, 'ann', "
        "'')");
    platform::TXMLDocument old = OldCustomViews();
    p.provider->SetStructure("qocustomviews", "lsinv", "lsinv", old, imported);
}

inline void ExpectSplitViews(Project& p, db::IDbConnection& a) {
    EXPECT_EQ(Rows(a, "select name, username, transid from qocustomviews order by name"),
              (std::vector<std::string>{"lv1|ann|sinv", "lv2|bob|sinv"}));
    EXPECT_EQ(ViewsOf(p, "lv1", "ann", "sinv"), "v1 v3");
    EXPECT_EQ(ViewsOf(p, "lv2", "bob", "sinv"), "v2");
    EXPECT_EQ(Rows(a, "select name from tmp_qocustomviews"), (std::vector<std::string>{"lsinv"}));
}

inline void RunFrom8903(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    MakeReleaseTables(db, kind);
    RunStepsUpTo(p, "8.9.0.3", {});
    // Seeds: a tracked form with a history table, an untracked one with a table of that name, users, the
    // saved views of a form (lviews.transid as the release's scripts add it; the step finds it there).
    TQoProvider& q = *p.provider;
    platform::TXMLDocument trk = TestForm("trk", "trk", true), pln = TestForm("pln", "pln", false);
    q.SetStructure("tstructs", "trk", "Tracked", trk, false);
    q.SetStructure("tstructs", "pln", "Plain", pln, false);
    for (const char* t : {"trkhistory", "plnhistory"})
        a.ExecuteDirect(std::string("create table ") + t + " (recordid numeric(15), modno numeric(5))");
    a.ExecuteDirect("insert into qousers (username) values ('Admin'), ('ann')");
    a.ExecuteDirect(std::string("alter table lviews add ") + (kind == "postgre" ? "column " : "") +
                    "transid varchar(5)");
    SeedCustomViews(p, a);

    p.gf().appverno = "8.9.0.3";
    std::vector<std::string> standIns;
    const auto run = [&] { RunUpTo(p, "9.6.0.0", &standIns); };
    run();
    EXPECT_EQ(Scalar(a, "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(AppVerno(p), "9.6.0.0");
    for (const char* mine :
         {"alterhistorytable", "AlterQoCustomviewsTable", "AlterStructureForDigitalSignature",
          "CreateQofastreportstables", "Addleftfields", "createqop_versions"})
        EXPECT_EQ(std::count(standIns.begin(), standIns.end(), mine), 0) << mine;

    // The schema is the catalogue's at 9.6.0.0 (the forms' tables and the views' back-up aside).
    const std::set<std::string> seeded = {"trk", "pln", "trkhistory", "plnhistory", "tmp_qocustomviews"};
    std::vector<std::string> lines;
    for (const std::string& line : platform::SplitString(ServerAt(a, db.name()), "\n"))
        if (!line.empty() && !seeded.count(line.substr(0, line.find(':')))) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    std::string server;
    for (const std::string& line : lines) server += line + "\n";
    EXPECT_EQ(server, CatalogueWithReleaseAt(p.gf(), kind, "9.6.0.0"));

    // The tracked form's history gained the cancel columns; the untracked one's table did not.
    EXPECT_TRUE(q.FieldFound("canceltrans", "trkhistory"));
    EXPECT_TRUE(q.FieldFound("cancelremarks", "trkhistory"));
    EXPECT_FALSE(q.FieldFound("canceltrans", "plnhistory"));
    EXPECT_EQ(
        Scalar(a, "select character_maximum_length from information_schema.columns where table_schema = '" +
                      db.name() +
                      "' and lower(table_name) = 'trkhistory' and lower(column_name) = "
                      "'cancelremarks'"),
        "250");
    // The user columns, and the administrator (in any letter case) is application manager.
    for (const char* c : {"importstruct", "language_access", "language", "exportstruct", "zantromanager",
                          "pwd", "accesscode"})
        EXPECT_TRUE(q.FieldFound(c, "qousers")) << c;
    EXPECT_EQ(Rows(a, "select username, appmanager from qousers order by username"),
              (std::vector<std::string>{"Admin|T", "ann|<null>"}));
    // The saved views, one document per list view and user.
    ExpectSplitViews(p, a);
    // The updater's qocustomviews is keyed as the catalogue says.
    EXPECT_EQ(KeyColumns(a, db.name(), "qocustomviews"), "name, username, transid, blobno");
    // The signature tables are tied to the mail table.
    EXPECT_EQ(Scalar(a, "select count(*) from information_schema.table_constraints where table_schema = '" +
                            db.name() +
                            "' and constraint_type = 'FOREIGN KEY' and lower(constraint_name) like "
                            "'fk_qodsign%'"),
              "2");

    // The table steps a second time: every table there once, nothing fired.
    p.trace.clear();
    {
        TupdateMgr mgr(p.provider.get());
        mgr.CreatePublishPropstable();
        mgr.CreateQopVersions();
        mgr.CreateQoprintingTable();
        mgr.CreateQofastreportstables();
        mgr.AlterStructureForDigitalSignature();
        mgr.AlterQoCustomviewsTable();
    }
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
    EXPECT_EQ(Scalar(a, "select count(*) from information_schema.tables where table_schema = '" + db.name() +
                            "' and lower(table_name) in ('publishprops', 'qop_versions', 'qoprinting')"),
              "3");
    ExpectSplitViews(p, a);

    // A second run over the ledger issues no statement.
    p.trace.clear();
    p.gf().appverno = "8.9.0.3";
    run();
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
}

// alterhistorytable gives a tracked form's history whose change time holds the day alone (as MySQL
// history tables were made) a time of day; its rows keep their dates, and a second run changes nothing.
inline void HistoryDatesWidened(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::Only({"tstructs"}));
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    platform::TXMLDocument form = TestForm("trk", "trk", true);
    p.provider->SetStructure("tstructs", "trk", "Tracked", form, false);
    a.ExecuteDirect(
        "create table trkhistory (recordid numeric(16), modifieddate date, username varchar(30))");
    a.ExecuteDirect(
        "insert into trkhistory (recordid, modifieddate, username) values (7, '2024-03-01', 'ann')");
    const auto type = [&] {
        return schemaensure::ReadLiveSchema(a).tables.at("trkhistory").at("modifieddate").dataType;
    };
    const std::string wide = kind == "postgre" ? "timestamp without time zone" : "datetime";
    {
        TupdateMgr mgr(p.provider.get());
        mgr.AlterHistoryTable();
    }
    EXPECT_EQ(type(), wide);
    EXPECT_EQ(Scalar(a, "select modifieddate from trkhistory"), "2024-03-01 00:00:00");
    EXPECT_TRUE(p.provider->FieldFound("canceltrans", "trkhistory"));
    p.trace.clear();
    TupdateMgr mgr(p.provider.get());
    mgr.AlterHistoryTable();
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
    EXPECT_EQ(type(), wide);
}

// qocustomviews as release scripts make it, with the key (name, blobno), beside an earlier back-up: the
// views are split, the key is the catalogue's, the earlier back-up is kept under the run's time. A copy made
// to fail stops the run at the step and leaves the table and its rows as they were.
inline void CustomViewsOnAHandMadeTable(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    const std::string text = kind == "postgre" ? "text" : "longtext";
    const auto handMade = [&] {
        a.ExecuteDirect("drop table qocustomviews");
        a.ExecuteDirect(
            "create table qocustomviews (name varchar(25) not null, caption varchar(25), props " + text +
            ", blobno numeric(3) not null, updatedon varchar(25), readonly varchar(1), updusername "
            "varchar(25), createdon varchar(25), importedon varchar(25), createdby varchar(25), "
            "updatedby varchar(25), importedby varchar(25), primary key (name, blobno))");
    };
    handMade();
    a.ExecuteDirect("create table tmp_qocustomviews (name varchar(25), props " + text +
                    ", blobno numeric(3))");
    a.ExecuteDirect("insert into tmp_qocustomviews (name, blobno) values ('earlier', 1)");
    SeedCustomViews(p, a);
    {
        TupdateMgr mgr(p.provider.get());
        mgr.AlterQoCustomviewsTable();
    }
    ExpectSplitViews(p, a);
    EXPECT_EQ(KeyColumns(a, db.name(), "qocustomviews"), "name, username, transid, blobno");
    auto kept = a.Query(
        "select table_name from information_schema.tables where table_schema = :s and lower(table_name) like "
        "'tmp\\_qocustomviews\\_%'",
        {db::Param::Text("s", db.name())});
    ASSERT_EQ(kept->RowCount(), 1);
    const std::string keptName = platform::LowerCase(std::string(kept->Value(0, 0)));
    EXPECT_EQ(keptName.size(), 30u) << keptName;
    EXPECT_EQ(Rows(a, "select name from " + keptName), (std::vector<std::string>{"earlier"}));

    // The copy made to fail, in a run: the ledger names the step, the rows and columns are as they were.
    handMade();
    a.ExecuteDirect("drop table tmp_qocustomviews");
    platform::TXMLDocument old = OldCustomViews();
    p.provider->SetStructure("qocustomviews", "lsinv", "lsinv", old, false);
    const std::vector<std::string> before =
        Rows(a, "select name, blobno, props from qocustomviews order by blobno");
    p.gf().appverno = "9.1.0.0";
    p.gf().exeverno = "9.2.0.0";
    TupdateMgr run(p.provider.get());
    run.StandInStep = [](TupdateMgr&, const std::string&) {};
    run.OnCustomViewsCopied = [] { throw platform::Exception("made to fail"); };
    try {
        run.execUpdate();
        ADD_FAILURE() << "the run went through";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Error in update step AlterQoCustomviewsTable (9.2.0.0): made to fail");
    }
    EXPECT_EQ(Rows(a, "select stepname, status, message from qoschemaupdates where status = 'F'"),
              (std::vector<std::string>{"AlterQoCustomviewsTable|F|made to fail"}));
    EXPECT_EQ(Rows(a, "select name, blobno, props from qocustomviews order by blobno"), before);
    EXPECT_FALSE(p.provider->FieldFound("username", "qocustomviews"));
    EXPECT_EQ(KeyColumns(a, db.name(), "qocustomviews"), "name, blobno");
}

// The column-list steps add only what is missing, in the catalogue's types; a missing table gets nothing.
inline void ColumnListSteps(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    const std::string drop = kind == "postgre" ? " drop column " : " drop ";
    a.ExecuteDirect("alter table qofastlink" + drop + "efont");
    a.ExecuteDirect("alter table zantrolog" + drop + "callfinished");
    a.ExecuteDirect("alter table qotasks" + drop + "active");
    a.ExecuteDirect("insert into qofastlink (transid, output) values ('sinv', 'pdf')");
    const auto type = [&](const std::string& table, const std::string& column) {
        return Scalar(a, "select lower(data_type) from information_schema.columns where table_schema = '" +
                             db.name() + "' and lower(table_name) = '" + table +
                             "' and lower(column_name) = '" + column + "'");
    };
    p.trace.clear();
    {
        TupdateMgr mgr(p.provider.get());
        mgr.AlterQofastlink();
        mgr.CreateQoTransControlTable();
        mgr.AddLeftFields();
    }
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("<error>"), std::string::npos) << t;
    EXPECT_EQ(Rows(a, "select transid, output, efont from qofastlink"),
              (std::vector<std::string>{"sinv|pdf|<null>"}));
    EXPECT_EQ(type("qofastlink", "efont"), kind == "postgre" ? "character varying" : "varchar");
    EXPECT_EQ(type("zantrolog", "callfinished"),
              kind == "postgre" ? "timestamp without time zone" : "datetime");
    EXPECT_TRUE(p.provider->FieldFound("active", "qotasks"));
    a.ExecuteDirect("drop table qofastlink");
    {
        TupdateMgr mgr(p.provider.get());
        mgr.AlterQofastlink();
    }
    EXPECT_FALSE(p.provider->TableFound("qofastlink"));
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_LATE_TABLE_SERVER_CASES(Suite, server, kind)                             \
    QO_SERVER_CASES(Suite, server, kind, updtest, RunFrom8903, HistoryDatesWidened, \
                    CustomViewsOnAHandMadeTable, ColumnListSteps)
