#pragma once
// The whole update on a real server: from an empty schema every entry of the version list runs once and the
// schema is the catalogue's step-made part; with the release part ensured on top it is the schema the
// catalogue's own script makes. Stopped at each version on the way, the schema is the catalogue at that
// version, and the run resumes from there to the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Hash.h"
#include "schemaupdate/CatalogEnsure.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/support/ServerCase.h"

namespace updtest {

// The work tables the data steps leave, which the catalogue does not list: the back-up of the PDF formats
// (updatepdfformat, named by the time) and of the custom views (AlterQoCustomviewsTable).
inline bool IsWorkTable(const std::string& line) {
    if (line.rfind("tmp_qocustomviews:", 0) == 0) return true;
    return line.rfind("pdfprops", 0) == 0 && line.size() > 8 &&
           std::isdigit(static_cast<unsigned char>(line[8]));
}

inline std::string WithoutWorkTables(const std::string& text) {
    std::string out;
    for (const std::string& line : platform::SplitString(text, "\n"))
        if (!line.empty() && !IsWorkTable(line)) out += line + "\n";
    return out;
}

// The indexes (table.index(columns), primary and unique keys left out: ServerAt has them) and the counters of
// a schema (each view given the schema: baselinetest::ServerUniques says why).
inline std::string ServerIndexesAndCounters(db::IDbConnection& c, const std::string& schema) {
    const bool pg = c.Kind() == "postgre";
    auto r = c.Query(
        pg ? "select lower(i.tablename) || '.' || lower(i.indexname) || '(' || lower(split_part(i.indexdef, "
             "'(', "
             "2)) from pg_indexes i where i.schemaname = :s and not exists (select 1 from "
             "information_schema.table_constraints k where k.constraint_schema = i.schemaname and "
             "k.constraint_name = i.indexname) order by 1"
           : "select concat(lower(i.table_name), '.', lower(i.index_name), '(', "
             "group_concat(lower(i.column_name) "
             "order by i.seq_in_index separator ', '), ')') from information_schema.statistics i where "
             "i.table_schema = :s and i.non_unique = 1 and not exists (select 1 from "
             "information_schema.table_constraints k where k.table_schema = :s and k.table_name = "
             "i.table_name and k.constraint_name = i.index_name) group by i.table_name, i.index_name order "
             "by 1",
        {db::Param::Text("s", schema)});
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i) out += "index " + std::string(r->Value(i, 0)) + "\n";
    auto q = c.Query(
        pg ? "select lower(sequence_name) from information_schema.sequences where sequence_schema = :s "
             "order by 1"
           : "select lower(table_name) from information_schema.tables where table_schema = :s and "
             "table_type = 'SEQUENCE' order by 1",
        {db::Param::Text("s", schema)});
    for (int64_t i = 0; i < q->RowCount(); ++i) out += "counter " + std::string(q->Value(i, 0)) + "\n";
    return out;
}

// The row count of every table of a schema but `apart`.
inline std::string RowCounts(db::IDbConnection& c, const std::string& schema,
                             const std::set<std::string>& apart) {
    auto r = c.Query(
        "select table_name from information_schema.tables where table_schema = :s and table_type = 'BASE "
        "TABLE' "
        "order by table_name",
        {db::Param::Text("s", schema)});
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        const std::string t = platform::LowerCase(std::string(r->Value(i, 0)));
        if (apart.count(t) || IsWorkTable(t + ":")) continue;
        out += t + " " + Scalar(c, "select count(*) from " + schema + "." + t) + "\n";
    }
    return out;
}

// The statements that make the catalogue's release part in the connection's schema once every step has
// run: with each release table the columns steps tag in it (a step's column waits for its table, and no
// step makes a release table), so the ensure of the whole catalogue.
inline void EnsureReleasePart(db::IDbConnection& c) {
    const auto& catalogue = schemacatalog::PlatformTables();
    for (const std::string& sql : schemaensure::EnsurePlan(
             c.Kind(), catalogue, [](const schemacatalog::BaselineMaker&) { return true; },
             schemaensure::ReadLiveSchema(c),
             [&](const schemacatalog::BaselineSeedRow& row) {
                 return schemaensure::SeedRowPresent(c, catalogue, row);
             }))
        c.ExecuteDirect(sql);
}

// The schema of `db` is the one the catalogue's script makes on the same server: tables, columns, types,
// widths, nullability, keys, unique keys, indexes, counters, and row counts apart from the rows the data
// steps write on an empty schema and the tables `apartToo`.
inline void ExpectTheBaselineSchema(TestDb& db, const testsupport::ServerSettings& s, const std::string& kind,
                                    const std::set<std::string>& apartToo) {
    TestDb scratch(s, kind);  // the catalogue's script, as every suite makes its schema
    EXPECT_EQ(WithoutWorkTables(ServerAt(db.admin(), db.name())), ServerAt(scratch.admin(), scratch.name()));
    EXPECT_EQ(ServerIndexesAndCounters(db.admin(), db.name()),
              ServerIndexesAndCounters(scratch.admin(), scratch.name()));
    std::set<std::string> apart = {"qoschemaupdates", "qopages", "iviews", "qoprops", "qopagedetail"};
    apart.insert(apartToo.begin(), apartToo.end());
    EXPECT_EQ(RowCounts(db.admin(), db.name(), apart), RowCounts(scratch.admin(), scratch.name(), apart));
}

// From an empty schema to the program's version: no failed step, every entry once, appverno "10.2.0.0", the
// schema the catalogue's step-made part with the step-made indexes and the counter; with the release part
// ensured on top, the schema of the catalogue's script on the same server (tables, columns, types, widths,
// nullability, keys, unique keys, indexes, counters, row counts), apart from the rows the data steps write
// on an empty schema. A second run issues no statement.
inline void WholeRunFromEmpty(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
    }
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates"), std::to_string(list.tv.size()));
    EXPECT_EQ(Scalar(db.admin(), "select count(distinct concat(verno, stepname)) from qoschemaupdates"),
              std::to_string(list.tv.size()));
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(WithoutWorkTables(ServerAt(db.admin(), db.name())),
              CatalogueAt(p.gf(), kind, TUpdateMgrVerDetails::LastVersion()));
    const std::string made = ServerIndexesAndCounters(db.admin(), db.name());
    for (const char* index : {"qoappconfig.ord_username_ix_qoappconfig(username)",
                              "qotsuserconfig.ord_formname_ix_qotsuserconfig(username, formname)",
                              "qoivuserconfig.ord_reportname_ix_qoivuserconfig(username, reportname)",
                              "searchdef.ord_transid_ix_searchdef(username, transid)"})
        EXPECT_NE(made.find(std::string("index ") + index + "\n"), std::string::npos) << made;
    EXPECT_NE(made.find(kind == "postgre" ? "counter connectnoseq\n" : "counter connectno\n"),
              std::string::npos)
        << made;
    // The rows the data steps write on an empty schema: the inbox page and iview, the page order and the
    // version of the app row, and the ledger.
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qopages where name = 'inbox'"), "1");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from iviews where name = 'inbox'"), "1");
    EXPECT_FALSE(p.provider->GetStructure("qoprops", "pageorder", "", "").IsEmpty());
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qopagedetail where name <> 'inbox'"), "0");

    EnsureReleasePart(db.admin());
    ExpectTheBaselineSchema(db, s, kind, {});

    p.trace.clear();
    p.gf().appverno = "";
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
    }
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
}

// A new deployment from an empty schema: the run makes the schema the catalogue's script makes (the
// release part too), the application properties are the catalogue's seed with the version (so record ids
// carry site 1), and the first user admin may log in with the password given, in the group whose role opens
// everything; the digest of the password is neither traced nor logged. A second run issues no statement.
// A deployment whose run stopped before its end (its ledger entry "F", a release table and the first user
// gone) is finished by the next run, which makes only what is missing.
inline void NewDeploymentFromEmpty(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    // On MariaDB the database in latin1, the default of a server without a configuration of its own: the run
    // makes utf8mb4 the database's default before its first table.
    const bool pg = kind == "postgre";
    if (!pg) db.admin().ExecuteDirect("alter database " + db.name() + " character set latin1");
    Project p(db, kind, s);
    // The program's version, as update-schema sets it: the new deployment writes it once it is whole.
    p.gf().exeverno = TUpdateMgrVerDetails::LastVersion();
    const std::string digest = platform::MD5Hex("first-user-secret");
    const auto run = [&] {
        TupdateMgr mgr(p.provider.get());
        mgr.NewDeployment = TupdateMgr::NewDeploymentDue(db.admin());
        mgr.FirstUserDigest = digest;
        mgr.execUpdate();
        return mgr.NewDeployment;
    };
    ASSERT_TRUE(run());
    EXPECT_FALSE(TupdateMgr::NewDeploymentDue(db.admin()));
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status = 'D'"),
              std::to_string(list.tv.size() + 1));
    EXPECT_EQ(Scalar(db.admin(), "select verno from qoschemaupdates where stepname = 'newdeployment'"),
              TUpdateMgrVerDetails::LastVersion());
    ExpectTheBaselineSchema(db, s, kind, {"qousers", "qousergroups", "qouserlevelgroups"});
    const auto names = [&](const std::string& sql) {
        return testsupport::RowTexts(*db.admin().Query(sql, {db::Param::Text("s", db.name())}));
    };
    if (!pg) {
        EXPECT_EQ(
            names(
                "select default_character_set_name from information_schema.schemata where schema_name = :s"),
            std::vector<std::string>{"utf8mb4"});
        EXPECT_EQ(names("select table_name from information_schema.tables where table_schema = :s and "
                        "table_collation not like 'utf8mb4%'"),
                  std::vector<std::string>{});
    }
    // No back-up of PDF formats the new schema never had.
    EXPECT_EQ(names("select table_name from information_schema.tables where table_schema = :s and "
                    "lower(table_name) like 'pdfprops%\\_%'"),
              std::vector<std::string>{});
    std::string seedProps;
    for (const auto& row : schemacatalog::PlatformTables().seed)
        for (const auto& v : row.values)
            if (row.table == "qoprops" && v.column == "props") seedProps = v.text;
    platform::TXMLDocument seed = platform::TXMLDocument::FromXML(seedProps);
    seed.DocumentElement().SetAttribute("appverno", TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(Scalar(db.admin(), "select props from qoprops where name = 'app'"), seed.Xml());
    const auto firstUser = [&] {
        return Scalar(
            db.admin(),
            "select concat(u.username, ' ', u.password, ' ', u.pwdauth, ' ', u.actflag, ' ', "
            "l.usergroup, ' ', g.userroles) from qousers u join qouserlevelgroups l on l.username = "
            "u.username join qousergroups g on g.groupname = l.usergroup");
    };
    const std::string admin = "admin " + digest + " T T admin default";
    EXPECT_EQ(firstUser(), admin);
    for (const std::string& t : p.trace) EXPECT_EQ(t.find(digest), std::string::npos) << t;

    // Nothing is due a second time.
    p.trace.clear();
    EXPECT_FALSE(run());
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;

    // A deployment left unfinished is finished: what is missing is made, nothing else changes.
    db.admin().ExecuteDirect("update qoschemaupdates set status = 'F' where stepname = 'newdeployment'");
    db.admin().ExecuteDirect("drop table qoautoprints");
    for (const char* table : {"qousers", "qouserlevelgroups"})
        db.admin().ExecuteDirect(std::string("delete from ") + table + " where username = 'admin'");
    const std::string versions = Scalar(db.admin(), "select count(*) from qoschemaupdates");
    p.trace.clear();
    ASSERT_TRUE(run());
    EXPECT_EQ(Scalar(db.admin(), "select status from qoschemaupdates where stepname = 'newdeployment'"), "D");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates"), versions);
    EXPECT_EQ(firstUser(), admin);
    ExpectTheBaselineSchema(db, s, kind, {"qousers", "qousergroups", "qouserlevelgroups"});
    for (const std::string& t : p.trace)
        EXPECT_TRUE(t.find("Firing SQL") == std::string::npos || t.find("qoautoprints") != std::string::npos)
            << t;
}

// One schema from empty, the run stopped after each of `versions` (ascending) and resumed: at each stop the
// schema is the catalogue at that version, no step stands in, and the end is the run from empty's.
inline void RunStoppedAtVersions(const testsupport::ServerSettings& s, const std::string& kind,
                                 const std::vector<std::string>& versions) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    std::vector<std::string> standIns;
    // The program at the list's last version, so that a stop at any version below it (the project's
    // fixture's own version among them) runs up to that stop.
    p.gf().exeverno = TUpdateMgrVerDetails::LastVersion();
    for (const std::string& v : versions) {
        RunUpTo(p, v, &standIns);
        // A run on a project that has a version begins with the stored-form conversion, whose copy table
        // (tagged 8.0.0.0) a resumed run therefore makes before that version.
        std::string server = WithoutWorkTables(ServerAt(db.admin(), db.name()));
        if (p.gf().GetNumericVerNo(v) < p.gf().GetNumericVerNo("8.0.0.0")) {
            std::string kept;
            for (const std::string& line : platform::SplitString(server, "\n"))
                if (!line.empty() && line.rfind("tmp_tstructs:", 0) != 0) kept += line + "\n";
            server = kept;
        }
        EXPECT_EQ(server, CatalogueAt(p.gf(), kind, v)) << "at " << v;
        EXPECT_EQ(AppVerno(p), v);
    }
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
    }
    EXPECT_TRUE(standIns.empty());
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(WithoutWorkTables(ServerAt(db.admin(), db.name())),
              CatalogueAt(p.gf(), kind, TUpdateMgrVerDetails::LastVersion()));
}

// A step made to fail stops the run: the ledger says "F" with the message, the project's version stays at
// the last whole version, and on PostgreSQL the entry's statements are undone. A second run resumes at
// the failed entry and completes.
inline void RunStopsAtAFailedStepAndResumes(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    RunUpTo(p, "9.7.0.0", nullptr);  // the project at 9.7.0.0
    ASSERT_EQ(AppVerno(p), "9.7.0.0");
    {
        TupdateMgr mgr(p.provider.get());
        EXPECT_TRUE(mgr.updateavailable);
        mgr.pbtm.SetText = [&](const std::string& text) {
            if (text == "Executing AlterConstraintsinQoAttachWorkflowTable") {
                mgr.RunStatement("create table qot_marker (a int)");
                throw platform::Exception("boom");
            }
        };
        try {
            mgr.execUpdate();
            ADD_FAILURE() << "the run did not fail";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(),
                         "Error in update step AlterConstraintsinQoAttachWorkflowTable (9.8.0.0): boom");
        }
    }
    EXPECT_EQ(Ledger(db.admin()).substr(Ledger(db.admin()).find("9.8.0.0")),
              "9.8.0.0 AddFieldsForTstructProps D\n"
              "9.8.0.0 AlterConstraintsinQoAttachWorkflowTable F\n");
    EXPECT_EQ(Scalar(db.admin(),
                     "select count(*) from qoschemaupdates where verno in ('9.8.0.0', '9.9.0.0', "
                     "'10.1.0.0', '10.2.0.0')"),
              "2");
    EXPECT_EQ(Scalar(db.admin(), "select message from qoschemaupdates where status = 'F'"), "boom");
    EXPECT_EQ(AppVerno(p), "9.7.0.0");
    EXPECT_EQ(p.provider->TableFound("qot_marker"), kind != "postgre");  // MariaDB commits each DDL
    int errors = 0;
    for (const auto& t : p.trace)
        errors += t == "Error in update step AlterConstraintsinQoAttachWorkflowTable (9.8.0.0): boom";
    EXPECT_GE(errors, 1);

    // The second run starts from the version written and skips what the ledger records as done.
    p.trace.clear();
    std::vector<std::string> captions;
    {
        TupdateMgr mgr(p.provider.get());
        mgr.pbtm.SetText = [&](const std::string& t) { captions.push_back(t); };
        mgr.execUpdate();
    }
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), "Executing AlterConstraintsinQoAttachWorkflowTable");
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "Executing AddFieldsForTstructProps"), 0);
    EXPECT_EQ(captions.back(), "Executing CreateDefinitionStamp");
    EXPECT_NE(std::find(p.trace.begin(), p.trace.end(), "Project Version No     = 9.7.0.0"), p.trace.end());
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    // 9.8.0.0: 4 entries, 9.9.0.0: 2, 10.1.0.0: 1, 10.2.0.0: 5; the failed one is done now.
    EXPECT_EQ(Scalar(db.admin(),
                     "select count(*) from qoschemaupdates where verno in ('9.8.0.0', '9.9.0.0', "
                     "'10.1.0.0', '10.2.0.0') and status = 'D'"),
              "12");
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoschemaupdates where status <> 'D'"), "0");
}

// One bad column in a step's add of several columns (update731 adds qousers.groupno and manage in one
// statement; manage is made behind the run's back, so the run's schema does not know it) fails the statement
// whole: the entry is recorded failed with the server's message, the version stays, and neither column of
// the statement was added (on MariaDB too, which commits each statement). The next run reads the schema
// afresh, adds the other column and completes. Its version write joins an application row stored in two
// pieces into one; every ledger row has its start and end times, in order, the end taken as the entry ends.
inline void AFailedAddOfSeveralColumnsAddsNone(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    db::IDbConnection& a = db.admin();
    RunUpTo(p, "7.1", nullptr);
    ASSERT_EQ(AppVerno(p), "7.1");
    ASSERT_FALSE(p.provider->FieldFound("groupno", "qousers"));
    // A run through the entries of 7.3 (stopped as the next version begins), `before` called as update731
    // begins.
    const auto run = [&](const std::function<void()>& before) {
        p.trace.clear();
        TupdateMgr mgr(p.provider.get());
        mgr.pb = [&] {
            if (p.gf().GetNumericVerNo(UpdatingVersion(p)) > p.gf().GetNumericVerNo("7.3"))
                throw std::runtime_error("stop after 7.3");
        };
        mgr.pbtm.SetText = [&](const std::string& text) {
            if (text == "Executing update731") before();
        };
        mgr.execUpdate();
    };
    try {
        run([&] { a.ExecuteDirect("alter table qousers add manage varchar(1)"); });
        ADD_FAILURE() << "the run did not fail";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error in update step update731 (7.3): ", 0), 0u) << e.what();
    }
    EXPECT_EQ(Scalar(a, "select status from qoschemaupdates where stepname = 'update731'"), "F");
    EXPECT_NE(Scalar(a, "select message from qoschemaupdates where stepname = 'update731'").find("manage"),
              std::string::npos);
    EXPECT_EQ(AppVerno(p), "7.1");
    EXPECT_TRUE(p.provider->FieldFound("manage", "qousers"));
    EXPECT_FALSE(p.provider->FieldFound("groupno", "qousers"));

    // The application row in two pieces, the second carrying an attribute of its own.
    a.ExecuteDirect("update qoprops set props = '<root appverno=\"7.1\" ' where name = 'app'");
    a.ExecuteDirect(
        "insert into qoprops (name, caption, blobno, props) values ('app', 'app', 2, 'kept=\"yes\"/>')");
    // The entry's end is the server's clock as it ends: update731 lasts until the server's second has
    // changed.
    const std::string second = kind == "postgre"
                                   ? "select to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS')"
                                   : "select date_format(sysdate(), '%Y-%m-%d %H:%i:%s')";
    try {
        run([&] {
            const std::string begun = Scalar(a, second);
            while (Scalar(a, second) == begun) {
            }
        });
        ADD_FAILURE() << "the run did not stop";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stop after 7.3");
    }
    EXPECT_EQ(Scalar(a, "select status from qoschemaupdates where stepname = 'update731'"), "D");
    EXPECT_TRUE(p.provider->FieldFound("groupno", "qousers"));
    EXPECT_EQ(AppVerno(p), "7.3");
    EXPECT_EQ(Rows(a, "select blobno from qoprops where name = 'app'"), std::vector<std::string>{"1"});
    EXPECT_EQ(p.provider->GetStructure("qoprops", "app", "app", "").DocumentElement().Attribute("kept"),
              "yes");
    EXPECT_EQ(Scalar(a, "select count(*) from qoschemaupdates where status <> 'D'"), "0");
    EXPECT_EQ(Scalar(a,
                     "select count(*) from qoschemaupdates where startedon is null or endedon is null or "
                     "endedon < startedon"),
              "0");
    EXPECT_EQ(Scalar(a,
                     "select count(*) from qoschemaupdates where stepname = 'update731' and endedon > "
                     "startedon"),
              "1");
}

// The distinct versions of the version list, in order, the program's own left out.
inline std::vector<std::string> ListVersions() {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    std::vector<std::string> out;
    for (const auto& e : list.tv)
        if ((out.empty() || out.back() != e->verno) && e->verno != list.tv.back()->verno)
            out.push_back(e->verno);
    return out;
}

// The first version of each group of steps and the last one before the program's: where a sweep over the
// versions that CI cannot afford in whole is sampled.
inline std::vector<std::string> GroupVersions() {
    return {"3.2",     "7.4.4.8", "7.6.4.3", "7.7.5.0", "8.2.4.0", "8.9.0.3", "8.9.0.9",
            "9.0.0.0", "9.5.0.0", "9.6.0.0", "9.7.0.0", "9.8.0.0", "9.9.0.0", "10.1.0.0"};
}

// Whether a sweep runs whole: QO_SWEEP_ALL=1 (bench/schemaupdate_sweep.sh, run by hand).
inline bool SweepAll() {
    const char* all = std::getenv("QO_SWEEP_ALL");
    return all && std::string(all) == "1";
}

// The run stopped at each version of the version list on PostgreSQL. On MariaDB a stop at every version
// takes longer than CI allows: there the run stops at the GroupVersions, and at every version when the sweep
// runs whole.
inline void RunStoppedAtEachVersion(const testsupport::ServerSettings& s, const std::string& kind) {
    RunStoppedAtVersions(s, kind, kind != "mariadb" || SweepAll() ? ListVersions() : GroupVersions());
}

}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WHOLE_RUN_SERVER_CASES(Suite, server, kind)                                             \
    QO_SERVER_CASES(Suite, server, kind, updtest, RunStopsAtAFailedStepAndResumes,                 \
                    AFailedAddOfSeveralColumnsAddsNone, WholeRunFromEmpty, NewDeploymentFromEmpty, \
                    RunStoppedAtEachVersion)
