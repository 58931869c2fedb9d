// The version list, the update check, the dispatcher's names, the local structure files and the patch
// scripts (no server).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "provider/SchemaCatalog.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uUpdateMgr.h"
#include "tests/schemaupdate/UpdateTestSupport.h"

namespace {

using updtest::OfflineProject;

TEST(UpdateVersions, NumericVersionNumbers) {
    TGeneralFunctions gf;
    const std::vector<std::pair<std::string, double>> cases = {
        {"3.2", 3020000},     {"7.6.1.11", 7060111},  {"8.2.10.0", 8021000},
        {"8.0.0.0", 8000000}, {"10.2.0.0", 10020000}, {"", 0},
        {"7.8", 7080000},     {"9.7.0.0", 9070000},   {"1.2.3.4.5", 1020304}};
    for (const auto& [text, number] : cases) EXPECT_EQ(gf.GetNumericVerNo(text), number) << text;
}

TEST(UpdateVersions, TheBuiltInListInOrder) {
    OfflineProject p;
    TUpdateMgrVerDetails list(p.provider.get());
    EXPECT_EQ(p.trace, std::vector<std::string>{"<< Intializing Updation Script to Update >>"});
    EXPECT_TRUE(list.tv.empty());
    list.addRecord();
    ASSERT_EQ(list.tv.size(), 156u);
    EXPECT_EQ(list.tv.front()->verno, "3.2");
    EXPECT_EQ(list.tv.front()->progname, "update32");
    EXPECT_EQ(list.tv.back()->progname, "CreateDefinitionStamp");
    EXPECT_EQ(list.v, list.tv.back().get());
    std::map<std::string, int> counts;
    std::set<std::string> keys;
    double last = 0;
    for (const auto& e : list.tv) {
        EXPECT_TRUE(e->sql.empty());
        const double v = p.gf().GetNumericVerNo(e->verno);
        EXPECT_GE(v, last) << e->verno;
        last = v;
        ++counts[e->progname];
        EXPECT_TRUE(keys.insert(e->verno + "/" + e->progname).second) << "ledger key twice: " << e->verno;
    }
    EXPECT_EQ(counts["upgradetstruct"], 16);
    for (const char* twice : {"prodidupdate", "createqosites", "CreateAlterQoAuditTable",
                              "CreateQofastreportstables", "Addleftfields"})
        EXPECT_EQ(counts[twice], 2) << twice;
    int at970 = 0;
    for (const auto& e : list.tv) at970 += e->verno == "9.7.0.0";
    EXPECT_EQ(at970, 14);
}

TEST(UpdateVersions, CheckForUpdate) {
    struct Case {
        std::string file, app, exe;
        bool filled;
        bool available;
    };
    const std::vector<Case> cases = {
        {"", "9.7.0.0", "9.7.0.0", true, false},       // E = A
        {"", "10.2.0.0", "9.0.0.0", true, false},      // E < A
        {"", "10.2.0.2", "11.0.0.0", true, false},     // nothing lies above the project
        {"", "9.7.0.0", "10.2.0.0", true, true},       // 9.8.0.0 counts, the 9.7.0.0 entries do not
        {"", "9.9.0.0", "10.2.0.0", true, true},       // empty product version: no lower bound
        {"10.3", "9.9.0.0", "10.5.0.0", true, false},  // the product's version excludes every entry
        {"", "7.0", "10.2.0.0", false, false},         // before addRecord
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app + " " + c.exe);
        OfflineProject p;
        p.Versions(c.file, c.app, c.exe);
        TUpdateMgrVerDetails list(p.provider.get());
        if (c.filled) list.addRecord();
        list.CheckForUpdate();
        EXPECT_EQ(list.updateavailable, c.available);
        EXPECT_EQ(p.trace[1], "Zantro  Version No = " + c.file);
        EXPECT_EQ(p.trace[2], "Project Version No     = " + c.app);
    }
    OfflineProject p;
    p.Versions("", "9.6.0.0", "10.2.0.0");
    TUpdateMgrVerDetails list(p.provider.get());
    list.AddRec("9.6.0.0", "x", "");
    list.CheckForUpdate();
    EXPECT_FALSE(list.updateavailable);  // the project's own version is done
    list.AddRec("9.7.0.0", "y", "");
    list.CheckForUpdate();
    EXPECT_TRUE(list.updateavailable);
}

TEST(UpdateVersions, PatchVersionsAppend) {
    platform::TStringList sl;
    TUpdateMgrVerDetails::addpatchrecord(sl);
    TUpdateMgrVerDetails::addpatchrecord(sl);
    ASSERT_EQ(sl.Count(), 4);
    EXPECT_EQ(sl[0] + sl[1] + sl[2] + sl[3], "10.110.210.110.2");
}

TEST(UpdateDispatcher, EachNameOnceAndTheTwoExactNames) {
    std::set<std::string> names;
    for (const TUpdateStep& row : TupdateMgr::Steps()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (!row.exact) {
            EXPECT_EQ(row.name, platform::LowerCase(row.name));
        }
    }
    OfflineProject p;
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    for (const auto& e : list.tv) EXPECT_NE(TupdateMgr::FindStep(e->progname), nullptr) << e->progname;
    EXPECT_EQ(TupdateMgr::FindStep("UPGRADETSTRUCT")->name, "upgradetstruct");
    EXPECT_EQ(TupdateMgr::FindStep("createpageorder")->name, "createpageorder");
    ASSERT_NE(TupdateMgr::FindStep("UpdatePorderOneTime"), nullptr);
    EXPECT_TRUE(TupdateMgr::FindStep("UpdatePorderOneTime")->exact);
    EXPECT_EQ(TupdateMgr::FindStep("updateporderonetime"), nullptr);
    EXPECT_EQ(TupdateMgr::FindStep("UpdateImgTable"), nullptr);
    EXPECT_NE(TupdateMgr::FindStep("updateimgtable"), nullptr);
    EXPECT_EQ(TupdateMgr::FindStep("nosuchstep"), nullptr);
}

// Every maker a catalogue object names is an entry of the version list.
TEST(UpdateDispatcher, CatalogueMakersAreListEntries) {
    OfflineProject p;
    TUpdateMgrVerDetails list(p.provider.get());
    list.addRecord();
    std::set<std::string> entries;
    for (const auto& e : list.tv) entries.insert(e->verno + "/" + e->progname);
    const auto& cat = schemacatalog::PlatformTables();
    auto check = [&](const schemacatalog::BaselineMaker& m, const std::string& what) {
        if (!m.Release()) {
            EXPECT_TRUE(entries.count(m.version + "/" + m.step)) << what;
        }
    };
    for (const auto& t : cat.tables) {
        check(t.maker, t.name);
        for (const auto& c : t.columns) check(c.maker, t.name + "." + c.name);
    }
    for (const auto& s : cat.sequences) check(s.maker, "sequence");
    ASSERT_NE(cat.Find("qoschemaupdates"), nullptr);
    EXPECT_TRUE(cat.Find("qoschemaupdates")->maker.Is("3.2", "update32"));
}

TEST(UpdateLocalStructs, FilesGoSubFoldersStayMissingFolderIsNoError) {
    OfflineProject p;
    p.gf().StartPath = p.dir / "start" + "/";
    p.gf().AppName = "app1";
    TupdateMgr mgr(p.provider.get());
    mgr.DeleteLocalStructs();  // no folder yet
    const std::string folder = p.dir / "start/Structures/app1";
    std::filesystem::create_directories(folder + "/sub");
    WriteBytes(folder + "/a.xml", "a");
    WriteBytes(folder + "/b.txt", "b");
    WriteBytes(folder + "/sub/c.xml", "c");
    int steps = 0;
    mgr.pb = [&] { ++steps; };
    mgr.DeleteLocalStructs();
    EXPECT_FALSE(platform::FileExists(folder + "/a.xml"));
    EXPECT_FALSE(platform::FileExists(folder + "/b.txt"));
    EXPECT_TRUE(platform::FileExists(folder + "/sub/c.xml"));
    EXPECT_EQ(steps, 3);
}

TEST(UpdatePatches, ScriptsPerDialectAndMissingOnes) {
    struct Case {
        std::string dialect, app, exe;
        std::vector<std::string> present;  // versions whose script exists
        bool answer;
        std::vector<std::string> found;  // versions found
        std::string missing;             // names listed in the message
        std::string folder;              // below the start folder; empty: none made
    };
    const std::vector<Case> cases = {
        {"oracle",
         "9.9.0.0",
         "10.2.0.0",
         {"10.1", "10.2"},
         true,
         {"10.1", "10.2"},
         "",
         "QopDefStructs/Oracle"},
        {"oracle",
         "9.9.0.0",
         "10.2.0.0",
         {"10.2"},
         false,
         {"10.2"},
         "\roracle_UpgradeScripts_10.1.sql",
         "QopDefStructs/Oracle"},
        {"ms sql", "10.1.0.0", "10.2.0.0", {"10.2"}, true, {"10.2"}, "", "QopDefStructs/MS SQL"},
        {"mariadb",
         "10.1.0.0",
         "10.2.0.0",
         {},
         false,
         {},
         "\rmariadb_UpgradeScripts_10.2.sql",
         "QopDefStructs/MySQL"},
        {"mysql", "10.2.0.0", "10.2.0.0", {}, true, {}, "", ""},  // nothing due: nothing looked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialect + " " + c.app);
        OfflineProject p("postgre");
        p.Versions("", c.app, c.exe);
        p.gf().RemoteLogin = true;
        p.gf().remotedbType = platform::UpperCase(c.dialect);
        p.gf().StartPath = p.dir / "start" + "/";
        std::string folder =
            p.dir / "start/" + (c.folder.empty() ? "none" : c.folder) + "/Patches/ScriptsForUpgrade";
        std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
        if (!c.present.empty()) std::filesystem::create_directories(folder);
        for (const std::string& v : c.present)
            WriteBytes(folder + "/" + c.dialect + "_UpgradeScripts_" + v + ".sql", "select 1;");
        TupdateMgr mgr(p.provider.get());
        std::string message;
        mgr.OnMessage = [&](const std::string& m) { message = m; };
        EXPECT_EQ(mgr.CheckforPatches(), c.answer);
        // The dialect's folder is made when patches are due; nothing is made otherwise.
        EXPECT_EQ(std::filesystem::is_directory(folder), !c.folder.empty());
        ASSERT_EQ(mgr.PatchFiles.Count(), static_cast<int>(c.found.size()));
        for (size_t i = 0; i < c.found.size(); ++i)
            EXPECT_NE(mgr.PatchFiles[i].find(c.dialect + "_UpgradeScripts_" + c.found[i] + ".sql"),
                      std::string::npos);
        if (c.missing.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.missing + "\r\rPlease place the files to continue the process."),
                      std::string::npos)
                << message;
        if (c.answer && !c.found.empty()) {
            EXPECT_THROW(mgr.ExecutePatchFilesList(), std::exception);  // no runner
            std::vector<std::string> ran;
            mgr.RunPatches = [&](const std::string& s) { ran.push_back(s); };
            mgr.ExecutePatchFilesList();
            EXPECT_EQ(ran.size(), c.found.size());
        }
    }
}

}  // namespace

namespace {

std::vector<std::string> Texts(const std::vector<TupdateMgr::TStorageStep>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s.sql.empty() ? "check: " + s.check : s.sql);
    return out;
}

// The storage conversion's statements per kind: as given on "oracle" and "ms sql", the column copied
// under a temporary name before props is dropped on PostgreSQL and MariaDB (a temporary column an earlier
// run left goes before the copy); after a run stopped once props went, the rest of the way; the downgrade
// finished where tstructs went.
TEST(UpdateStorage, StatementsPerKind) {
    const std::vector<std::string> given = {
        "drop table tmp_tstructs", "create table tmp_tstructs as select * from tstructs",
        "alter table tstructs drop column props", "alter table tstructs add props blob"};
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("oracle", true, true)), given);
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("ms sql", false, false)),
              std::vector<std::string>(given.begin() + 1, given.end()));
    EXPECT_EQ(Texts(TupdateMgr::DowngradeStatements("ms sql", true)),
              (std::vector<std::string>{"drop table tstructs",
                                        "create table tstructs as select * from tmp_tstructs"}));
    const std::string check =
        "check: select count(*) from tstructs where (props is null and props_new is not null) or "
        "(props is not null and props_new is null)";
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("postgre", false, true)),
              (std::vector<std::string>{"alter table tstructs drop column props_new",
                                        "create table tmp_tstructs as select * from tstructs",
                                        "alter table tstructs add props_new bytea",
                                        "update tstructs set props_new = convert_to(props, 'UTF8')", check,
                                        "alter table tstructs drop column props",
                                        "alter table tstructs rename column props_new to props"}));
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("mariadb", true, false)),
              (std::vector<std::string>{
                  "drop table tmp_tstructs", "create table tmp_tstructs as select * from tstructs",
                  "alter table tstructs add props_new longblob", "update tstructs set props_new = props",
                  check, "alter table tstructs drop column props",
                  "alter table tstructs rename column props_new to props"}));
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("mariadb", true, true, false)),
              std::vector<std::string>{"alter table tstructs rename column props_new to props"});
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("postgre", true, false, false)),
              std::vector<std::string>{"alter table tstructs add props bytea"});
    EXPECT_EQ(Texts(TupdateMgr::ProdIdStatements("oracle", true, false, false)),
              std::vector<std::string>{"alter table tstructs add props blob"});
    EXPECT_EQ(Texts(TupdateMgr::DowngradeResumeStatements("mariadb", true)),
              std::vector<std::string>{"rename table tstructs_restore to tstructs"});
    for (const auto& [kind, restore] : {std::pair{"postgre", false}, std::pair{"ms sql", true}})
        EXPECT_EQ(Texts(TupdateMgr::DowngradeResumeStatements(kind, restore)),
                  std::vector<std::string>{"create table tstructs as select * from tmp_tstructs"})
            << kind;
    EXPECT_EQ(Texts(TupdateMgr::DowngradeStatements("mysql", false)),
              (std::vector<std::string>{"create table tstructs_restore as select * from tmp_tstructs",
                                        "check: select abs((select count(*) from tstructs_restore) - (select "
                                        "count(*) from tmp_tstructs))",
                                        "drop table tstructs", "rename table tstructs_restore to tstructs"}));
}

}  // namespace

namespace {

// The run lock per kind; the texts for the kinds no test server runs are compared whole.
TEST(UpdateRunLock, StatementsPerKind) {
    EXPECT_EQ(
        TupdateMgr::RunLockStatement("ms sql", true),
        "declare @r int, @n nvarchar(255); set @n = N'qoschemaupdate.' + db_name(); exec @r = sp_getapplock "
        "@Resource = @n, @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; if @r < 0 "
        "raiserror('locked', 16, 1)");
    EXPECT_EQ(TupdateMgr::RunLockStatement("oracle", true),
              "declare h varchar2(128); r integer; begin dbms_lock.allocate_unique('qoschemaupdate.' || "
              "sys_context('userenv', 'current_schema'), h); r := dbms_lock.request(h, dbms_lock.x_mode, 0, "
              "false); if r not in (0, 4) then raise_application_error(-20001, 'locked'); end if; end;");
    EXPECT_EQ(TupdateMgr::RunLockStatement("oracle", false), "");
    EXPECT_EQ(TupdateMgr::RunLockStatement("access", true), "");
    EXPECT_EQ(TupdateMgr::RunLockStatement("mysql", false),
              "select release_lock(concat('qoschemaupdate.', database()))");
}

// The statements the run's schema watch counts as ones that may change the schema: anything but a single
// select (without "into"), insert, update, delete, savepoint or release.
TEST(UpdateSchemaWatch, StatementsThatMayChangeTheSchema) {
    const std::pair<const char*, bool> cases[] = {
        {"select * from qoprops where name = 'app'", false},
        {"  SELECT count(*) from t;  ", false},
        {"insert into t (a) values (1)", false},
        {"Update t set a = 1", false},
        {"delete from t where a = 2", false},
        {"savepoint a", false},
        {"release savepoint a", false},
        {"", false},
        {"create table t (a int)", true},
        {"alter table t add b int", true},
        {"drop table t", true},
        {"create index i on t (a)", true},
        {"select * into t2 from t", true},
        {"select 1; drop table t", true},
        {"insert into t values (';')", true},
        {"with x as (select 1) select * from x", true},
        {"set search_path to s", true},
        {"rollback", true},
        {"-- a note\nselect 1", true},
        {"call p()", true},
    };
    for (const auto& [sql, changes] : cases)
        EXPECT_EQ(schemaensure::SchemaWatch::MayChangeSchema(sql), changes) << sql;
}

// The missing columns of an existing table are added in one statement where nothing separates them; a
// widening comes in its place between two runs of adds, and another table's columns have their own.
TEST(UpdateEnsure, MissingColumnsOfATableInOneAdd) {
    const schemacatalog::BaselineInventory cat = schemacatalog::ParseBaselineInventory(R"({"tables": [
      {"name": "qot_a", "since": ["1.0", "s1"], "columns": [
        {"name": "a", "type": "int"}, {"name": "b", "type": "c", "width": 10, "since": ["2.0", "s2"]},
        {"name": "c", "type": "n", "width": 9, "scale": 2, "since": ["2.0", "s2"]},
        {"name": "d", "type": "c", "width": 20, "since": ["2.0", "s2"]},
        {"name": "e", "type": "text", "since": ["2.0", "s2"]},
        {"name": "f", "type": "c", "width": 1, "since": ["3.0", "s3"]}]},
      {"name": "qot_b", "since": ["1.0", "s1"], "columns": [
        {"name": "k", "type": "int"}, {"name": "g", "type": "c", "width": 5, "since": ["2.0", "s2"]}]}]})");
    schemaensure::LiveSchema live;
    live.tables["qot_a"] = {{"a", {"integer", 0, 32, 0}}, {"d", {"character varying", 5, 0, 0}}};
    live.tables["qot_b"] = {{"k", {"integer", 0, 32, 0}}};
    const auto none = [](const schemacatalog::BaselineSeedRow&) { return true; };
    const auto plan = [&](const std::string& kind, const std::string& step,
                          const schemaensure::LiveSchema& at) {
        return schemaensure::EnsurePlan(
            kind, cat, schemaensure::TaggedWith(step == "s2" ? "2.0" : "3.0", step), at, none);
    };
    EXPECT_EQ(
        plan("postgre", "s2", live),
        (std::vector<std::string>{"alter table qot_a add b varchar(10), add c numeric(9,2)",
                                  "alter table qot_a alter column d type varchar(20)",
                                  "alter table qot_a add e text", "alter table qot_b add g varchar(5)"}));
    EXPECT_EQ(
        plan("mariadb", "s2", live),
        (std::vector<std::string>{"alter table qot_a add b varchar(10), add c numeric(9,2)",
                                  "alter table qot_a modify d varchar(20)",
                                  "alter table qot_a add e longtext", "alter table qot_b add g varchar(5)"}));
    // Without the widening the four columns go together; one column is a statement of its own.
    live.tables["qot_a"]["d"].length = 20;
    EXPECT_EQ(
        plan("mariadb", "s2", live),
        (std::vector<std::string>{"alter table qot_a add b varchar(10), add c numeric(9,2), add e longtext",
                                  "alter table qot_b add g varchar(5)"}));
    EXPECT_EQ(plan("postgre", "s3", live), std::vector<std::string>{"alter table qot_a add f varchar(1)"});
}

// An index over lower() columns is ensured on PostgreSQL and left out on MariaDB, where the plain index of
// the same columns serves; once made it is not asked for again.
TEST(UpdateEnsure, IndexesOverLowerCaseColumnsOnPostgreSqlOnly) {
    const schemacatalog::BaselineInventory cat = schemacatalog::ParseBaselineInventory(R"j({"tables": [
      {"name": "qot_t", "made": "release", "indexes": [{"name": "qot_t_pk", "columns": ["p", "k"]},
        {"name": "qot_t_lpk", "columns": ["lower(p)", "lower(k)"]}], "columns": [
        {"name": "p", "type": "c", "width": 10}, {"name": "k", "type": "c", "width": 10}]}]})j");
    const auto present = [](const schemacatalog::BaselineSeedRow&) { return true; };
    const auto release = [](const schemacatalog::BaselineMaker& m) { return m.Release(); };
    const std::string table = "create table qot_t (p varchar(10), k varchar(10))";
    const std::string plain = "create index qot_t_pk on qot_t (p, k)";
    const std::string lowered = "create index qot_t_lpk on qot_t (lower(p), lower(k))";
    const schemaensure::LiveSchema empty;
    EXPECT_EQ(schemaensure::EnsurePlan("postgre", cat, release, empty, present),
              (std::vector<std::string>{table, plain, lowered}));
    EXPECT_EQ(schemaensure::EnsurePlan("mariadb", cat, release, empty, present),
              (std::vector<std::string>{table, plain}));
    // An existing table without its indexes gets them; a plan against what it made asks for nothing.
    for (const std::string kind : {"postgre", "mariadb"}) {
        schemaensure::LiveSchema live;
        live.tables["qot_t"] = {{"p", {"character varying", 10, 0, 0}},
                                {"k", {"character varying", 10, 0, 0}}};
        schemaensure::LiveSchema made = live;
        const std::vector<std::string> missing =
            kind == "postgre" ? std::vector<std::string>{plain, lowered} : std::vector<std::string>{plain};
        EXPECT_EQ(schemaensure::EnsurePlan(kind, cat, release, live, present, {}, &made), missing) << kind;
        EXPECT_EQ(schemaensure::EnsurePlan(kind, cat, release, made, present), std::vector<std::string>{})
            << kind;
    }
}

// What an ensure plan notes as made is what a later plan finds: every entry's plan, made against the schema
// the earlier plans left (from an empty one), then made again against its own result, issues nothing (a
// table made without its key, some of whose columns a later step adds, waits for them), and at the end
// nothing the steps make is missing.
TEST(UpdateSchemaWatch, WhatAPlanMakesIsWhatTheNextPlanFinds) {
    TUpdateMgrVerDetails list(nullptr);
    list.addRecord();
    const auto& cat = schemacatalog::PlatformTables();
    const auto absent = [](const schemacatalog::BaselineSeedRow&) { return false; };
    const auto present = [](const schemacatalog::BaselineSeedRow&) { return true; };
    for (const std::string kind : {"postgre", "mariadb"}) {
        schemaensure::LiveSchema live;
        size_t statements = 0;
        for (const auto& e : list.tv) {
            const auto chosen = schemaensure::TaggedWith(e->verno, e->progname);
            schemaensure::LiveSchema made = live;
            statements += schemaensure::EnsurePlan(kind, cat, chosen, live, absent, {}, &made).size();
            EXPECT_EQ(schemaensure::EnsurePlan(kind, cat, chosen, made, present), std::vector<std::string>{})
                << kind << " " << e->verno << " " << e->progname;
            live = std::move(made);
        }
        EXPECT_GT(statements, 200u) << kind;  // 128 tables made, the columns of later steps in ~80 adds
        const auto stepMade = [](const schemacatalog::BaselineMaker& m) { return !m.Release(); };
        EXPECT_EQ(schemaensure::EnsurePlan(kind, cat, stepMade, live, present), std::vector<std::string>{})
            << kind;
    }
}

}  // namespace
