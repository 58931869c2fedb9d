#pragma once
// Cases of the steps of 7.7.6 to 9.7 that hold alike on every real server: the run from a schema at
// 7.7.5.0 to the last entry of 9.7.0.0 with three forms and two iviews seeded, the history conversion with
// a failure after the copy, and the flattened form rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/data/BaselineServerCases.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

// The catalogue's tables as a schema holds them at `upto`: the tables and columns steps up to there make,
// and the tables the release makes with their release columns and those of these steps (the release's
// scripts make those tables in a project; the steps complete them).
inline std::string CatalogueWithReleaseAt(TGeneralFunctions& gf, const std::string& kind,
                                          const std::string& upto) {
    const double last = gf.GetNumericVerNo(upto);
    const auto made = [&](const schemacatalog::BaselineMaker& m) {
        return !m.Release() && gf.GetNumericVerNo(m.version) <= last;
    };
    std::string out;
    std::vector<const schemacatalog::BaselineTable*> tables;
    for (const auto& t : schemacatalog::PlatformTables().tables)
        if (made(t.maker) || t.maker.Release()) tables.push_back(&t);
    std::sort(tables.begin(), tables.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    for (const auto* t : tables) {
        std::vector<std::string> cols;
        for (const auto& c : t->columns)
            if (made(c.maker) || (t->maker.Release() && c.maker.Release()))
                cols.push_back(baselinetest::Reported(kind, c));
        std::sort(cols.begin(), cols.end());
        out += t->name + ":";
        for (const auto& c : cols) out += " [" + c + "]";
        if (baselinetest::KeyMade(*t, [&](const schemacatalog::BaselineMaker& m) {
                return made(m) || (t->maker.Release() && m.Release());
            }))
            for (const auto& k : t->key) out += " key " + k;
        for (const auto& u : baselinetest::Uniques(*t, [&](const schemacatalog::BaselineMaker& m) {
                 return made(m) || (t->maker.Release() && m.Release());
             }))
            out += " unique " + u;
        out += "\n";
    }
    return out;
}

// The tables the release makes in a project, with their release columns (those a step makes wait for it).
inline void MakeReleaseTables(TestDb& db, const std::string& kind) {
    const auto live = schemaensure::ReadLiveSchema(db.admin());
    for (const auto& t : schemacatalog::PlatformTables().tables) {
        if (!t.maker.Release() || live.tables.count(t.name)) continue;
        std::vector<const schemacatalog::BaselineColumn*> cols;
        for (const auto& c : t.columns)
            if (c.maker.Release()) cols.push_back(&c);
        const bool keyed = std::all_of(t.key.begin(), t.key.end(), [&](const std::string& k) {
            return std::find(cols.begin(), cols.end(), t.Find(k)) != cols.end();
        });
        db.admin().ExecuteDirect(schemacatalog::BaselineCreateTable(
            kind, t, cols, keyed, {}, [](const auto& u) { return u.maker.Release(); }));
        for (const auto& index : t.indexes)
            if (schemacatalog::BaselineIndexMade(kind, index))
                db.admin().ExecuteDirect(schemacatalog::BaselineCreateIndex(t, index));
    }
}

// A form definition: header (tracked when `track`), a non-grid DC on `table` with field qty and a grid DC
// on `table`det with field item.
inline platform::TXMLDocument TestForm(const std::string& name, const std::string& table, bool track) {
    const std::string a6 = track ? "<a6 track=\"t\" ausers=\"t\" aflds=\"t\"/>" : "";
    return platform::TXMLDocument::FromXML(
        "<root><" + name + " cat=\"tstruct\"><a1>" + name + "</a1><a2>Form " + name + "</a2>" + a6 + "<a25>" +
        (track ? "False" : "True") + "</a25></" + name +
        "><dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>" + table +
        "</a5><a6>False</a6></dc1><qty cat=\"field\" "
        "dcno=\"1\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></qty><dc2 "
        "cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3>"
        "<a5>" +
        table +
        "det</a5><a6>True</a6></dc2><item cat=\"field\" "
        "dcno=\"2\"><a1>item</a1><a2>Item</a2><a3>Character</a3>"
        "<a4>20</a4><a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></item></root>");
}

// The old layout of a form's history with two records: record 7 changed by ann twice (the second change
// a value with a quote and a line break, a grid row), record 8 deleted once and edited later.
inline void OldHistory(db::IDbConnection& c, const std::string& table) {
    c.ExecuteDirect("create table " + table +
                    " (recordid numeric(15), username varchar(30), modifieddate varchar(30), transdeleted "
                    "varchar(1), fieldname varchar(30), rowno numeric(5), delflag varchar(1), oldvalue "
                    "varchar(200), newvalue varchar(200))");
    const std::vector<std::vector<std::string>> rows = {
        {"7", "ann", "2020-01-01 10:00", "f", "qty", "1", "f", "1", "2"},
        {"7", "ann", "2020-01-02 10:00", "f", "item", "3", "f", "it's", "new\nline"},
        {"8", "bob", "2020-01-03 09:00", "t", "qty", "1", "t", "5", ""},
        {"8", "bob", "2020-01-01 09:00", "f", "gone", "2", "f", "x", "y"},
    };
    for (const auto& r : rows)
        c.Execute(
            "insert into " + table +
                " (recordid, username, modifieddate, transdeleted, fieldname, rowno, delflag, oldvalue, "
                "newvalue) values (:a, :b, :c, :d, :e, :f, :g, :h, :i)",
            {db::Param::Text("a", r[0]), db::Param::Text("b", r[1]), db::Param::Text("c", r[2]),
             db::Param::Text("d", r[3]), db::Param::Text("e", r[4]), db::Param::Text("f", r[5]),
             db::Param::Text("g", r[6]), db::Param::Text("h", r[7]), db::Param::Text("i", r[8])});
}

// The changed-value text of record `id`.
inline std::string ChangedValue(Project& p, const std::string& table, const std::string& id) {
    platform::TStringStream text;
    p.session.dbm->ReadMemo("changedvalue", table, "recordid=" + id, text);
    return text.DataString();
}

inline void ExpectConvertedHistory(Project& p, TestDb& db, const std::string& table) {
    EXPECT_EQ(Rows(db.admin(), "select recordid, modno, transdeleted from " + table +
                                   " where blobno = 1 order by "
                                   "recordid"),
              (std::vector<std::string>{"7|3|f", "8|3|t"}));
    EXPECT_EQ(ChangedValue(p, table, "7"),
              "<d>\r\n2020-01-02 "
              "10:00,ann\r\n<f>\r\nitem,3,f\r\n<o>\r\nit's\r\n<n>\r\nnew\nline\r\n<d>\r\n2020-01-01 "
              "10:00,ann\r\n<f>\r\nqty,0,f\r\n<o>\r\n1\r\n<n>\r\n2\r\n");
    EXPECT_EQ(ChangedValue(p, table, "8"),
              "<d>\r\n2020-01-03 09:00,bob\r\n<f>\r\nqty,0,t\r\n<o>\r\n5\r\n<n>\r\n\r\n<d>\r\n2020-01-01 "
              "09:00,bob\r\n<f>\r\ngone,2,f\r\n<o>\r\nx\r\n<n>\r\ny\r\n");
}

// The run from a schema at 7.7.5.0 made by the updater (and the release's tables) to the last entry of
// 9.7.0.0, the steps this program does not build standing in by the ensure of their catalogue objects.
inline void RunFrom7750(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    // The release's tables first: the steps up to 7.7.5.0 add their columns to them (sequence.prefixfield).
    MakeReleaseTables(db, kind);
    RunStepsUpTo(p, "7.7.5.0", {});
    // Seeds: a tracked form with its old-layout history, a workflow form, a form whose table is missing,
    // user fields of the old layout, two users, two iviews.
    TQoProvider& q = *p.provider;
    platform::TXMLDocument trk = TestForm("trk", "trk", true), wfl = TestForm("wfl", "wfl", false),
                           gone = TestForm("gon", "gonetbl", false);
    q.SetStructure("tstructs", "trk", "Tracked", trk, false);
    q.SetStructure("tstructs", "wfl", "Workflow", wfl, false);
    q.SetStructure("tstructs", "gon", "Gone", gone, false);
    a.ExecuteDirect("create table trk (trkid numeric(16), qty numeric(10))");
    a.ExecuteDirect("create table wfl (wflid numeric(16), qty numeric(10), WFRoles varchar(10))");
    OldHistory(a, "trkhistory");
    a.ExecuteDirect("create table qotempuserfields (fldname varchar(50))");
    a.ExecuteDirect("insert into qotempuserfields (fldname) values ('email'), ('nosuch'), ('usergroup')");
    a.ExecuteDirect("insert into qousers (username, build) values ('ann', 'T'), ('bob', 'F')");
    for (const char* iv : {"iva", "ivb"}) {
        platform::TXMLDocument d = platform::TXMLDocument::FromXML(
            std::string("<root name=\"") + iv + "\" caption=\"View " + iv + "\"><iview cat=\"iview\"><a0>" +
            iv +
            "</a0><a2>View</a2></iview><comps cat=\"comps\" LocalNum=\"1\" "
            "btn=\"0\"/><c1 cat=\"column\"><a2>c1</a2><a3>C1</a3>"
            "<a4>Character</a4></c1><row1 cat=\"sql\"><a1>Task1</a1><a2>select 1 as c1</a2></row1></root>");
        q.SetStructure("iviews", iv, iv, d, false);
    }

    p.gf().appverno = "7.7.5.0";
    std::vector<std::string> standIns;
    const auto run = [&] { RunUpTo(p, "9.7.0.0", &standIns); };
    p.trace.clear();
    run();
    EXPECT_EQ(Scalar(a, "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(AppVerno(p), "9.7.0.0");
    // None of the steps of these Parts stood in.
    for (const char* mine : {"updatehistorytable", "createappslevelcolumn", "createstructtables",
                             "createtablesforybqinmysql", "AddFieldsInIviewMain", "CreateSequence"})
        EXPECT_EQ(std::count(standIns.begin(), standIns.end(), mine), 0) << mine;

    // The schema is the catalogue's at 9.7.0.0 (the forms' own tables and the back-up of the custom views
    // aside).
    const std::set<std::string> seeded = {"trk", "wfl", "trkhistory", "tmp_qocustomviews"};
    std::vector<std::string> lines;
    for (const std::string& line : platform::SplitString(ServerAt(a, db.name()), "\n"))
        if (!line.empty() && !seeded.count(line.substr(0, line.find(':')))) lines.push_back(line);
    std::sort(lines.begin(), lines.end());  // the server's collation orders "_" in its own way
    std::string server;
    for (const std::string& line : lines) server += line + "\n";
    EXPECT_EQ(server, CatalogueWithReleaseAt(p.gf(), kind, "9.7.0.0"));

    // The forms' tables gained the workflow columns; wfl kept its WFRoles; the missing table was reported.
    for (const char* t : {"trk", "wfl"})
        for (const char* c : {"wkid", "app_level", "app_desc", "app_slevel", "cancelremarks", "wfroles"})
            EXPECT_TRUE(q.FieldFound(c, t)) << t << "." << c;
    EXPECT_EQ(Scalar(a, "select count(*) from information_schema.columns where table_schema = '" + db.name() +
                            "' and lower(table_name) = 'wfl' and lower(column_name) = 'wfroles'"),
              "1");
    EXPECT_EQ(std::count(p.trace.begin(), p.trace.end(), "The table gonetbl of gon is missing"), 2);

    // The history is in the current layout, the old rows gone.
    ExpectConvertedHistory(p, db, "trkhistory");
    EXPECT_FALSE(q.TableFound("temp__trkhistory"));
    EXPECT_FALSE(q.TableFound("new__trkhistory"));

    // Rows the steps write.
    EXPECT_EQ(Rows(a, "select fldname, fldtype, fldwidth, fldordno from qotempuserfields order by fldname"),
              (std::vector<std::string>{"email|C|100|1", "nosuch|<null>|<null>|<null>", "usergroup|C|50|2"}));
    EXPECT_EQ(Rows(a, "select username, workflow, importstruct from qousers order by username"),
              (std::vector<std::string>{"ann|T|T", "bob|F|F"}));
    EXPECT_TRUE(q.FieldFound("ybqinout", "qopexchange"));
    EXPECT_FALSE(q.FieldFound("inout", "qopexchange"));
    EXPECT_TRUE(q.FieldFound("dueby", "qotasks"));
    EXPECT_EQ(Scalar(a, "select lower(data_type) from information_schema.columns where table_schema = '" +
                            db.name() + "' and table_name = 'qotasks' and column_name = 'dueby'"),
              kind == "postgre" ? "timestamp without time zone" : "datetime");
    for (const char* t : {"inbound", "outbound"}) {
        const std::string cols = std::string(t) == "inbound"
                                     ? "(filename, transid) values ('f', 'sinv')"
                                     : "(transid, recordid, username) values ('sinv', 9, 'ann')";
        a.ExecuteDirect(std::string("insert into ") + t + " " + cols);
        a.ExecuteDirect(std::string("insert into ") + t + " " + cols);
        EXPECT_EQ(Rows(a, std::string("select ") + t + "id from " + t + " order by 1"),
                  (std::vector<std::string>{"1", "2"}));
    }
    a.ExecuteDirect(
        "insert into sequence (transtype, fieldname, prefix, prefixfield) values ('sinv', 'docno', "
        "'A', 'x')");
    EXPECT_THROW(a.ExecuteDirect("insert into sequence (transtype, fieldname, prefix, prefixfield) values "
                                 "('sinv', 'docno', 'A', 'x')"),
                 std::exception);

    // The flattened iview tables hold the writer's rows of both iviews.
    {
        TupdateMgr mgr(p.provider.get());
        mgr.CreateIViewTables();
    }
    EXPECT_EQ(Rows(a, "select iname, caption from iviewmain order by iname"),
              (std::vector<std::string>{"iva|iva", "ivb|ivb"}));
    EXPECT_EQ(Scalar(a, "select count(*) from iviewsql"), "2");

    // A second run over the ledger issues no statement.
    p.trace.clear();
    p.gf().appverno = "7.7.5.0";
    run();
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
}

// The history conversion made to fail after the copy leaves the old table and its rows as they were; the
// next run converts it. A copy temp__<history> left with no history table is converted from that copy.
inline void HistoryConversionIsWholeOrNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    platform::TXMLDocument trk = TestForm("trk", "trk", true), cpy = TestForm("cpy", "cpy", true);
    p.provider->SetStructure("tstructs", "trk", "Tracked", trk, false);
    p.provider->SetStructure("tstructs", "cpy", "Copied", cpy, false);
    OldHistory(a, "trkhistory");
    OldHistory(a, "temp__cpyhistory");
    // A history of more records than one insert statement carries.
    platform::TXMLDocument big = TestForm("big", "big", true);
    p.provider->SetStructure("tstructs", "big", "Big", big, false);
    a.ExecuteDirect(
        "create table bighistory (recordid numeric(15), username varchar(30), modifieddate "
        "varchar(30), transdeleted varchar(1), fieldname varchar(30), rowno numeric(5), delflag "
        "varchar(1), oldvalue varchar(200), newvalue varchar(200))");
    std::string values;
    for (int r = 1; r <= 120; ++r)
        values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(r) +
                  ", 'ann', 'd', 'f', 'item', 1, 'f', 'o" + std::to_string(r) + "', 'n')";
    a.ExecuteDirect("insert into bighistory values " + values);
    const std::vector<std::string> before =
        Rows(a, "select * from trkhistory order by recordid, modifieddate");
    TupdateMgr mgr(p.provider.get());
    mgr.OnHistoryCopied = [](const std::string& hist) {
        if (hist == "trkhistory") throw platform::Exception("made to fail");
    };
    EXPECT_THROW(mgr.UpdateHistoryTable(), std::exception);
    EXPECT_EQ(Rows(a, "select * from trkhistory order by recordid, modifieddate"), before);
    mgr.OnHistoryCopied = nullptr;
    mgr.UpdateHistoryTable();
    ExpectConvertedHistory(p, db, "trkhistory");
    ExpectConvertedHistory(p, db, "cpyhistory");
    EXPECT_FALSE(p.provider->TableFound("temp__cpyhistory"));
    EXPECT_FALSE(p.provider->TableFound("new__trkhistory"));
    EXPECT_EQ(Scalar(a, "select count(*) from bighistory where blobno = 1"), "120");
    EXPECT_EQ(ChangedValue(p, "bighistory", "120"),
              "<d>\r\nd,ann\r\n<f>\r\nitem,1,f\r\n<o>\r\no120\r\n<n>\r\nn\r\n");
    // Converted tables are left alone.
    p.trace.clear();
    mgr.UpdateHistoryTable();
    ExpectConvertedHistory(p, db, "trkhistory");
}

// The flattened form tables: updatestructtables writes the rows of every form after createstructtables
// ran in the same run, and nothing before.
inline void FlattenedFormRows(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    for (const char* f : {"trk", "wfl"}) {
        platform::TXMLDocument d = TestForm(f, f, false);
        p.provider->SetStructure("tstructs", f, f, d, false);
    }
    TupdateMgr mgr(p.provider.get());
    mgr.UpdateStructTables();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qopflds"), "0");
    p.trace.clear();
    mgr.CreateStructTables();
    EXPECT_TRUE(mgr.structtablescreated);
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
    mgr.UpdateStructTables();
    EXPECT_EQ(Rows(db.admin(), "select tstruct, fname from qopflds order by tstruct, fname"),
              (std::vector<std::string>{"trk|item", "trk|qty", "wfl|item", "wfl|qty"}));
    EXPECT_EQ(Rows(db.admin(), "select tstruct, dname, tablename from qopdc order by tstruct, dname"),
              (std::vector<std::string>{"trk|dc1|trk", "trk|dc2|trkdet", "wfl|dc1|wfl", "wfl|dc2|wfldet"}));
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_LATER_STEP_SERVER_CASES(Suite, server, kind)                                           \
    QO_SERVER_CASES(Suite, server, kind, updtest, RunFrom7750, HistoryConversionIsWholeOrNothing, \
                    FlattenedFormRows)
