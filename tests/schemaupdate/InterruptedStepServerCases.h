#pragma once
// Every schema step that moves data through a copy, stopped after each statement it sends as a killed
// updater is (its connection gone, the server's open transaction rolled back, the run lock released) and
// then run again, ends as a run that was never stopped: the same tables, columns, keys and rows. On MariaDB,
// where each schema statement commits on its own, the second run finishes from what the first left. The
// steps and the data each moves:
//   AlterQoCustomviewsTable   saved custom views (through qocustomviews_copy, kept as tmp_qocustomviews)
//   CreatelViewTable          images (ImageUpdate: images.img through the column imgtmp)
//   updatehistorytable        a tracked form's history rows (through new__<history>)
//   prodidupdate              form definitions (through tmp_tstructs and the column props_new; the run's
//                             first conversion, outside the ledger)
//   updatepdfformat           PDF print formats with their transid (beside a back-up table)
//   createpageOrder           the pages' img and visible (into the page definitions before the columns go)
//   DownGradeVersion          form definitions back to text (through tstructs_restore; a host's call)
//   AlterQoTasksMessage       workflow tasks' texts (the column's type changed in place)
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/schemaupdate/DefinitionServerCases.h"
#include "tests/schemaupdate/DroppingConnection.h"
#include "tests/schemaupdate/LateTableServerCases.h"
#include "tests/schemaupdate/SeededRunServerCases.h"
#include "tests/schemaupdate/StoppingConnection.h"
#include "tests/support/SchemaDump.h"
#include "tests/support/ServerCase.h"

namespace updtest {

struct InterruptedStep {
    std::string name;                 // the step (the entry the run makes; or the host's call)
    std::string from, to;             // the project's version and the program's: the entries the run takes
    std::vector<std::string> tables;  // the catalogue tables the schema starts with
    // The schema and data before the step, beyond those tables.
    std::function<void(Project& p, db::IDbConnection& admin, const std::string& kind)> seed;
    // What the uninterrupted run leaves (the data in place).
    std::function<void(Project& p, db::IDbConnection& admin, const std::string& kind)> check;
    std::function<void(TupdateMgr& mgr)> act = {};  // the host's call; unset: the update run
    std::string apart = {};  // a regular expression of tables left out of the comparison
};

// The schema as text: its tables (those `apart` matches left out) with their columns and rows, then the
// primary keys (both views given the schema: baselinetest::ServerUniques says why).
inline std::string SchemaText(TestDb& db, const std::string& kind, const std::string& apart) {
    const auto kept = [&](const std::string& table) {
        return apart.empty() || !std::regex_match(table, std::regex(apart));
    };
    std::vector<testsupport::DumpedTable> tables;
    for (auto& t : testsupport::DumpSchema(db.admin(), kind, db.name()))
        if (kept(t.name)) tables.push_back(std::move(t));
    std::string out = testsupport::DumpText(tables, {{db.name(), "{schema}"}});
    auto keys = db.admin().Query(
        "select k.table_name, k.column_name from information_schema.table_constraints t join "
        "information_schema.key_column_usage k on k.constraint_schema = t.constraint_schema and "
        "k.constraint_name = t.constraint_name and k.table_name = t.table_name where t.constraint_type = "
        "'PRIMARY KEY' and t.table_schema = :s and k.table_schema = :s order by k.table_name, "
        "k.ordinal_position",
        {db::Param::Text("s", db.name())});
    for (int64_t i = 0; i < keys->RowCount(); ++i)
        if (kept(std::string(keys->Value(i, 0))))
            out += "key " + std::string(keys->Value(i, 0)) + " " + std::string(keys->Value(i, 1)) + "\n";
    return out;
}

// How a run is interrupted: its connection stops as a killed program's does (StoppingConnection), or its
// server session is ended from an administrator's session (DroppingConnection).
enum class Interruption { Killed, Dropped };

// The case's schema, made afresh, through a run whose connection is interrupted at its `stopAfter`th
// counted statement (0: never) and, when it was, a second run: the schema as text and the statements the
// first run counted. A run whose session was dropped fails (a step it broke with the lost connection named,
// unrecorded), unless the drop fell after the step was recorded.
inline std::pair<std::string, int64_t> RunInterrupted(const testsupport::ServerSettings& s,
                                                      const std::string& kind, const InterruptedStep& c,
                                                      int64_t stopAfter,
                                                      Interruption how = Interruption::Killed) {
    TestDb db(s, kind, testsupport::BaselineTables::Only(c.tables));
    // The run takes the entries of the program's version and ends as the next version begins.
    struct PastTheStep {};
    const auto run = [&](Project& p) {
        p.gf().appverno = c.from;
        p.gf().exeverno = c.to;
        TupdateMgr mgr(p.provider.get());
        if (c.act) return c.act(mgr);
        const double last = p.gf().GetNumericVerNo(c.to);
        mgr.pb = [&] {
            if (p.gf().GetNumericVerNo(UpdatingVersion(p)) > last) throw PastTheStep{};
        };
        try {
            mgr.execUpdate();
        } catch (const PastTheStep&) {
        }
    };
    int64_t counted = 0;
    bool stopped = false;
    {
        Project p(db, kind, s);
        c.seed(p, db.admin(), kind);
        // The other entries of the program's version are done: the run takes this one alone.
        TUpdateMgrVerDetails list(nullptr);
        list.addRecord();
        for (const auto& e : list.tv)
            if (!c.act && e->verno == c.to && e->progname != c.name)
                db.admin().Execute(
                    "insert into qoschemaupdates (verno, stepname, status) values (:v, :s, 'D')",
                    {db::Param::Text("v", e->verno), db::Param::Text("s", e->progname)});
        TConnection& record = *p.session.dbm->Connection;
        StoppingConnection* killed = nullptr;
        DroppingConnection* dropped = nullptr;
        if (how == Interruption::Killed) {
            auto stopping = std::make_unique<StoppingConnection>(std::move(record.dbx), stopAfter);
            killed = stopping.get();
            record.dbx = std::move(stopping);
        } else {
            auto dropping =
                std::make_unique<DroppingConnection>(std::move(record.dbx), stopAfter, db.admin());
            dropped = dropping.get();
            record.dbx = std::move(dropping);
        }
        const auto interrupted = [&] { return killed ? killed->Stopped() : dropped->Stopped(); };
        bool failed = false;
        try {
            run(p);
        } catch (const std::exception& e) {
            failed = true;
            const std::string text = e.what();
            if (!interrupted()) ADD_FAILURE() << text;
            // A step the lost connection broke says so, and (on PostgreSQL, where the step and its record
            // are one transaction) is not recorded; on MariaDB a loss after the record fails the version's
            // write, which the next run makes.
            // The run's first storage conversion, outside the ledger, says so too (not the step's own
            // "Product ID not updated properly", which reads as bad data) when the loss fell inside it.
            if (dropped && c.name == "prodidupdate" && !c.act && text.find("Product ID") != std::string::npos)
                ADD_FAILURE() << text;
            if (dropped && text.rfind("Error in update step", 0) == 0) {
                EXPECT_NE(text.find("the connection to the server was lost"), std::string::npos) << text;
                if (!c.act && kind == "postgre") {
                    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where stepname = '" +
                                                     c.name + "' and status = 'D'"),
                              "0");
                }
            }
        }
        counted = killed ? killed->Counted() : dropped->Counted();
        stopped = interrupted();
        if (dropped) {
            // The run never went on over a new session.
            EXPECT_EQ(dropped->Reconnects(), 0);
            // A run that ends without a failure after the drop has recorded its step before it.
            if (stopped && !failed && !c.act) {
                EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where stepname = '" +
                                                 c.name + "' and status = 'D'"),
                          "1");
            }
        }
    }
    if (stopped) {
        Project p(db, kind, s);
        try {
            run(p);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the run after the stop: " << e.what();
        }
    } else if (stopAfter == 0 && c.check) {
        Project p(db, kind, s);
        c.check(p, db.admin(), kind);
    }
    return {SchemaText(db, kind, c.apart), counted};
}

inline std::vector<InterruptedStep> InterruptedSteps() {
    using Admin = db::IDbConnection;
    std::vector<InterruptedStep> steps;
    steps.push_back(
        {"AlterQoCustomviewsTable",
         "9.1.0.0",
         "9.2.0.0",
         {"lviews", "qoprops", "qoschemaupdates"},
         [](Project& p, Admin& a, const std::string& kind) {
             // qocustomviews as it was before the step: without the key columns, keyed by name
             // and piece.
             schemacatalog::BaselineTable t = *schemacatalog::PlatformTables().Find("qocustomviews");
             std::vector<const schemacatalog::BaselineColumn*> old;
             for (const auto& col : t.columns)
                 if (col.name != "transid" && col.name != "username") old.push_back(&col);
             t.key = {"name", "blobno"};
             a.ExecuteDirect(schemacatalog::BaselineCreateTable(kind, t, old, true));
             // Views an import brought: each view the split writes is created by the run.
             SeedCustomViews(p, a, true);
         },
         [](Project& p, Admin& a, const std::string&) {
             ExpectSplitViews(p, a);
             EXPECT_EQ(Scalar(a, "select count(*) from qocustomviews where createdon is null"), "0");
             for (const auto& [name, user] : {std::pair{"lv1", "ann"}, std::pair{"lv2", "bob"}}) {
                 const platform::TXMLDocument d =
                     p.provider->GetStructure("qocustomviews", name, "", "", user, "sinv");
                 ASSERT_FALSE(d.IsEmpty()) << name;
                 for (const char* stamp : {"createdon", "createdby", "importedon", "importedby"})
                     EXPECT_TRUE(d.DocumentElement().HasAttribute(stamp)) << name << " " << stamp;
                 EXPECT_NE(d.DocumentElement().Attribute("createdon"), "") << name;
             }
         }});
    steps.push_back(
        {"CreatelViewTable",
         "7.4.4.8",
         "7.5.0.0",
         {"lviews", "qorelations", "qolanguage", "qopdflanguage", "qopcal", "qouseraccess", "qopages",
          "iviews", "tstructs", "images", "qoprops", "qoschemaupdates"},
         [](Project&, Admin& a, const std::string& kind) {
             if (kind == "postgre") {
                 a.ExecuteDirect("alter table images drop column img");
                 a.ExecuteDirect("alter table images add column img text");
             } else {
                 a.ExecuteDirect("alter table images modify img longtext");
             }
             a.ExecuteDirect(
                 "insert into images (name, blobno, img) values ('one', 1, 'BM first image'), ('two', 1, "
                 "'abc'), ('two', 2, 'def'), ('none', 1, null)");
         },
         [](Project& p, Admin& a, const std::string&) {
             platform::ForceDirectories(p.gf().StartPath);
             EXPECT_EQ(ImageBytes(p, "one"), "BM first image");
             EXPECT_EQ(ImageBytes(p, "two"), "abcdef");
             EXPECT_FALSE(p.provider->FieldFound("imgtmp", "images"));
             EXPECT_EQ(Scalar(a, "select count(*) from images where name = 'none'"), "1");
         }});
    steps.push_back({"updatehistorytable",
                     "7.7.6.5",
                     "7.7.6.7",
                     {"tstructs", "qoprops", "qoschemaupdates"},
                     [](Project& p, Admin& a, const std::string&) {
                         platform::TXMLDocument form = TestForm("trk", "trk", true);
                         p.provider->SetStructure("tstructs", "trk", "Tracked", form, false);
                         OldHistory(a, "trkhistory");
                     },
                     [](Project& p, Admin& a, const std::string&) {
                         EXPECT_TRUE(p.provider->FieldFound("changedvalue", "trkhistory"));
                         EXPECT_EQ(Scalar(a, "select count(distinct recordid) from trkhistory"), "2");
                     }});
    steps.push_back({"prodidupdate",
                     "7.8.1.8",
                     "8.0.0.0",
                     {"qoprops", "qoschemaupdates"},
                     [](Project&, Admin& a, const std::string& kind) { TextStoredForms(a, kind, 3); },
                     [](Project& p, Admin&, const std::string&) {
                         TupdateMgr mgr(p.provider.get());
                         EXPECT_TRUE(mgr.PropsIsBlob());
                         EXPECT_EQ(Forms(p, "tstructs", 3), "f01=f01;f02=f02;f03=f03;");
                         EXPECT_EQ(Forms(p, "tmp_tstructs", 3), "f01=f01;f02=f02;f03=f03;");
                     }});
    steps.push_back(
        {"updatepdfformat",
         "7.6.4.1",
         "7.6.4.2",
         {"pdfprops", "qoprops", "qoschemaupdates"},
         [](Project& p, Admin& a, const std::string&) {
             for (const auto& [name, transid] : {std::pair{"f1", "sal"}, std::pair{"f2", "pur"}}) {
                 platform::TXMLDocument d = platform::TXMLDocument::FromXML(
                     "<root><reportheader><t1 name=\"t1\" type=\"textbox\" top=\"50\" left=\"10\" "
                     "width=\"5\" height=\"5\"/><b1 name=\"b1\" type=\"box\" top=\"5\" left=\"5\" "
                     "width=\"100\" height=\"100\"/></reportheader></root>");
                 p.provider->SetStructure("pdfprops", name, name, d, false);
                 a.Execute("update pdfprops set transid = :t where name = :n",
                           {db::Param::Text("t", transid), db::Param::Text("n", name)});
             }
         },
         [](Project&, Admin& a, const std::string&) {
             EXPECT_EQ(Rows(a, "select name, transid from pdfprops order by name"),
                       (std::vector<std::string>{"f1|sal", "f2|pur"}));
         },
         {},
         "pdfprops[0-9]{4}_[0-9]{6}"});
    steps.push_back(
        {"createpageOrder",
         "7.2",
         "7.3",
         {"qopages", "qoprops", "qoschemaupdates"},
         [](Project& p, Admin& a, const std::string&) {
             StoreXml(*p.provider, "qopages", "pg1", "<root/>");
             StoreXml(*p.provider, "qopages", "pg2", "<root/>");
             a.ExecuteDirect("update qopages set img = 'a.bmp', visible = 'T' where name = 'pg1'");
             a.ExecuteDirect("update qopages set img = 'b.bmp', visible = 'F' where name = 'pg2'");
         },
         [](Project& p, Admin&, const std::string&) {
             EXPECT_FALSE(p.provider->FieldFound("img", "qopages"));
             EXPECT_EQ(p.provider->GetStructure("qopages", "pg2", "", "").DocumentElement().Attribute("img"),
                       "b.bmp");
         }});
    steps.push_back({"DownGradeVersion",
                     "",
                     "",
                     {"qoprops"},
                     [](Project& p, Admin& a, const std::string& kind) {
                         TextStoredForms(a, kind, 3);
                         TupdateMgr mgr(p.provider.get());
                         mgr.ProdIDUpdate();
                     },
                     [](Project& p, Admin& a, const std::string&) {
                         TupdateMgr mgr(p.provider.get());
                         EXPECT_FALSE(mgr.PropsIsBlob());
                         EXPECT_EQ(Scalar(a, "select props from tstructs where name = 'f02'"),
                                   "<root name=\"f02\"><a cat=\"field\"><a1>f02</a1></a></root>");
                     },
                     [](TupdateMgr& mgr) { mgr.DownGradeVersion(); }});
    steps.push_back({"AlterQoTasksMessage",
                     "10.2.0.0",
                     "10.2.0.1",
                     {"qotasks", "qoprops", "qoschemaupdates"},
                     [](Project&, Admin& a, const std::string& kind) {
                         a.ExecuteDirect(kind == "postgre"
                                             ? "alter table qotasks alter column message type varchar(500)"
                                             : "alter table qotasks modify message varchar(500)");
                         a.ExecuteDirect("insert into qotasks (towhom, message) values ('u1', 'Sales (" +
                                         std::string(480, 'n') + ")'), ('u2', null)");
                     },
                     [](Project& p, Admin& a, const std::string&) {
                         const std::string text(600, 't');
                         a.Execute("insert into qotasks (towhom, message) values ('u3', :m)",
                                   {db::Param::Text("m", text)});
                         EXPECT_EQ(Scalar(a, "select message from qotasks where towhom = 'u3'"), text);
                         a.ExecuteDirect("delete from qotasks where towhom = 'u3'");
                         EXPECT_TRUE(p.provider->FieldFound("message", "qotasks"));
                     }});
    return steps;
}

// The step stopped after each statement it counts and run again ends as the uninterrupted run.
inline void EndsAsUninterrupted(const testsupport::ServerSettings& s, const std::string& kind,
                                const InterruptedStep& c) {
    const auto [expected, statements] = RunInterrupted(s, kind, c, 0);
    EXPECT_GT(statements, 0);
    for (int64_t n = 1; n <= statements; ++n) {
        SCOPED_TRACE("stopped after statement " + std::to_string(n) + " of " + std::to_string(statements));
        EXPECT_EQ(RunInterrupted(s, kind, c, n).first, expected);
    }
}

// The same with the step's server session ended from an administrator's session before each statement the
// run sends (its probes, the statements inside its transactions and the commits included): the run fails,
// and the next ends as the uninterrupted run.
inline void LostConnectionEndsAsUninterrupted(const testsupport::ServerSettings& s, const std::string& kind,
                                              const InterruptedStep& c) {
    const auto [expected, statements] = RunInterrupted(s, kind, c, 0, Interruption::Dropped);
    EXPECT_GT(statements, 0);
    for (int64_t n = 1; n <= statements; ++n) {
        SCOPED_TRACE("dropped at statement " + std::to_string(n) + " of " + std::to_string(statements));
        EXPECT_EQ(RunInterrupted(s, kind, c, n, Interruption::Dropped).first, expected);
    }
}

// A case shows as its step.
inline void PrintTo(const InterruptedStep& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace updtest

// The cases of every step on one server, each a test named after its step.
#define QO_INTERRUPTED_STEP_SERVER_CASES(Suite, server, kind)                                         \
    QO_SERVER_TABLE_CASES(Steps, Suite, server, kind, updtest, InterruptedSteps, EndsAsUninterrupted, \
                          LostConnectionEndsAsUninterrupted)
