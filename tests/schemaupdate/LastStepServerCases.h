#pragma once
// Cases of the steps of 9.6 to 10.2 on a real server: a project at 9.6.0.0 with users and a form run to the
// program's version, then single steps again on the finished schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"
#include "tests/schemaupdate/LaterStepServerCases.h"
#include "tests/schemaupdate/StepServerCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"

namespace updtest {

inline void LateStepsOnAProject(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind, testsupport::BaselineTables::None());
    Project p(db, kind, s);
    RunUpTo(p, "9.6.0.0", nullptr);
    ASSERT_EQ(AppVerno(p), "9.6.0.0");
    ASSERT_FALSE(p.provider->FieldFound("debug", "qousers"));
    db.admin().ExecuteDirect("insert into qousers (username) values ('ann')");
    db.admin().ExecuteDirect("insert into qousers (username) values ('bob')");
    // The release's columns of the flattened field table, which the writer fills (frmno, autoselect, ...):
    // release scripts make them on a project; no step does.
    const auto& catalogue = schemacatalog::PlatformTables();
    for (const std::string& sql : schemaensure::EnsurePlan(
             kind, catalogue, [](const schemacatalog::BaselineMaker& m) { return m.Release(); },
             schemaensure::ReadLiveSchema(db.admin()),
             [](const schemacatalog::BaselineSeedRow&) { return true; }, {"qopflds"}))
        db.admin().ExecuteDirect(sql);
    platform::TXMLDocument form = TestForm("trk", "trk", false);
    p.provider->SetStructure("tstructs", "trk", "trk", form, false);
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
        EXPECT_TRUE(mgr.structtablescreatedforqop98);
    }
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    // Every user there before the column starts with debug on.
    EXPECT_EQ(Rows(db.admin(), "select username, debug from qousers order by username"),
              (std::vector<std::string>{"ann|T", "bob|T"}));
    // The 9.8.0.0 rewrite filled the form table of the 9.8 layout.
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoptstructs where tstruct = 'trk'"), "1");
    // Cloud settings: one value per form or page and type.
    db.admin().ExecuteDirect(
        "insert into qopclouddevsettings (userid, tranid, type, value) values ('ann', 'trk', 'theme', 'x')");
    EXPECT_THROW(
        db.admin().ExecuteDirect("insert into qopclouddevsettings (userid, tranid, type, value) values "
                                 "('bob', 'trk', 'theme', 'y')"),
        std::exception);

    // A widget inserted without id and dates is numbered, stamped and not migrated; its responsibilities go
    // with it.
    db.admin().ExecuteDirect("insert into qo_widget (widget_type, title) values ('chart', 'Sales')");
    db.admin().ExecuteDirect("insert into qo_widget (widget_type, title) values ('list', 'Stock')");
    EXPECT_EQ(Rows(db.admin(), "select widget_id, title, is_migrated from qo_widget order by widget_id"),
              (std::vector<std::string>{"1|Sales|N", "2|Stock|N"}));
    EXPECT_EQ(Scalar(db.admin(),
                     "select count(*) from qo_widget where created_on is not null and updated_on is "
                     "not null"),
              "2");
    db.admin().ExecuteDirect(
        "insert into qo_widget_responsibility (widget_id, responsibility) values (1, 'sales'), (1, 'admin'), "
        "(2, "
        "'admin')");
    db.admin().ExecuteDirect("delete from qo_widget where widget_id = 1");
    EXPECT_EQ(Rows(db.admin(), "select widget_id, responsibility from qo_widget_responsibility"),
              (std::vector<std::string>{"2|admin"}));
    EXPECT_THROW(db.admin().ExecuteDirect(
                     "insert into qo_widget_responsibility (widget_id, responsibility) values (7, 'x')"),
                 std::exception);
    db.admin().ExecuteDirect("insert into qo_homebuild_saved (title) values ('home')");
    EXPECT_EQ(Rows(db.admin(),
                   "select homebuild_id, is_private, is_deleted, is_lock, is_publish, is_migrated "
                   "from qo_homebuild_saved"),
              (std::vector<std::string>{"1|N|N|N|N|N"}));

    // Again on the finished schema: the debug flag of a user stays as set, a manager whose column step has
    // not run leaves the flattened rows alone, the fast-path routines are no business of these servers, and
    // the table steps write their headings only.
    db.admin().ExecuteDirect("update qousers set debug = 'F' where username = 'bob'");
    db.admin().ExecuteDirect("delete from qoptstructs");
    TupdateMgr mgr(p.provider.get());
    const auto traced = [&](const std::function<void()>& step) {
        p.trace.clear();
        step();
        return p.trace;
    };
    const auto fired = [](const std::vector<std::string>& trace) {
        return std::count_if(trace.begin(), trace.end(),
                             [](const std::string& t) { return t.rfind("Firing SQL", 0) == 0; });
    };
    EXPECT_EQ(fired(traced([&] { mgr.AddDebugFldInQousersTable(); })), 0);
    EXPECT_EQ(Scalar(db.admin(), "select debug from qousers where username = 'bob'"), "F");
    EXPECT_TRUE(traced([&] { mgr.UpdateStructTablesforZantro98(); }).empty());
    EXPECT_EQ(Scalar(db.admin(), "select count(*) from qoptstructs"), "0");
    EXPECT_TRUE(traced([&] { mgr.AddStructureForPerfIViewChanges(); }).empty());
    EXPECT_EQ(traced([&] { mgr.CreateNodeRelatedTables(); }),
              (std::vector<std::string>{"Creating CreateNodeRelated Tables"}));
    EXPECT_EQ(traced([&] { mgr.CreateTableIviewHyperlink(); }),
              (std::vector<std::string>{"Creating Table Iview Hyperlink"}));
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { mgr.AddFieldsInPublishPropsTableForCloud(); }, [&] { mgr.CreateMySqlSequence(); },
             [&] { mgr.AddFieldsInQoWorkflowTable(); }, [&] { mgr.AddZantroMobileTableChanges(); },
             [&] { mgr.CreateTablesForSearchMode(); }, [&] { mgr.AddShortcutIntoQoPages(); }})
        EXPECT_TRUE(traced(step).empty());
}

// Forms stored before the import made look-up indexes get theirs from the step of 10.2.0.1: a project at
// 10.2.0.0 whose customer and order forms lack them has, after the run, the indexes the import makes.
inline void LookupIndexesOfStoredForms(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    for (const std::string name : {"cust", "sord"}) {
        const std::string xml = platform::ReadFileBytes(testsupport::FormFixture(name + ".xml"));
        EXPECT_EQ(testsupport::MakeFormTables(*p.provider, xml).log, std::vector<std::string>{}) << name;
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(xml);
        p.provider->SetStructure("tstructs", name, name, doc, false);
    }
    const bool pg = kind == "postgre";
    const std::string list =
        pg ? "select indexname, tablename from pg_indexes where schemaname = current_schema() and indexname "
             "like 'qx\\_%' "
           : "select distinct lower(index_name), lower(table_name) from information_schema.statistics where "
             "table_schema = database() and index_name like 'qx\\_%' ";
    const auto indexes = [&] {
        std::vector<std::string> rows = Rows(db.admin(), list);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const std::vector<std::string> made = indexes();
    EXPECT_EQ(made, (std::vector<std::string>{"qx_customer_custname|customer", "qx_sorder_docno|sorder",
                                              "qx_sorderline_sorderid|sorderline"}));
    for (const std::string& row : made) {
        const std::vector<std::string> f = platform::SplitString(row, "|");
        db.admin().ExecuteDirect("drop index " + f[0] + (pg ? "" : " on " + f[1]));
    }
    ASSERT_TRUE(indexes().empty());
    p.gf().appverno = "10.2.0.0";
    p.gf().exeverno = TUpdateMgrVerDetails::LastVersion();
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
    }
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(indexes(), made);
}

// A project at 10.2.0.0 whose task table has the bounded task text of an earlier program gets the long text
// from the step of 10.2.0.1: the tasks there keep their texts, a text of 600 characters fits, and the step
// run again changes nothing.
inline void TaskTextWidenedOnAProjectAt10200(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Project p(db, kind, s);
    const bool pg = kind == "postgre";
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect(pg ? "alter table qotasks alter column message type varchar(500)"
                       : "alter table qotasks modify message varchar(500)");
    const std::string type = "select " + std::string(pg ? "data_type" : "column_type") +
                             " from information_schema.columns where table_schema = '" + db.name() +
                             "' and lower(table_name) = 'qotasks' and lower(column_name) = 'message'";
    ASSERT_EQ(Scalar(a, type), pg ? "character varying" : "varchar(500)");
    const std::vector<std::string> kept = {"u1|Sales (" + std::string(480, 'n') + ")", "u2|Prix déjà établi",
                                           "u3|<null>"};
    a.ExecuteDirect("insert into qotasks (towhom, message) values ('u1', 'Sales (" + std::string(480, 'n') +
                    ")'), ('u2', 'Prix déjà établi'), ('u3', null)");
    p.gf().appverno = "10.2.0.0";
    p.gf().exeverno = TUpdateMgrVerDetails::LastVersion();
    {
        TupdateMgr mgr(p.provider.get());
        mgr.execUpdate();
    }
    EXPECT_EQ(AppVerno(p), TUpdateMgrVerDetails::LastVersion());
    EXPECT_EQ(Scalar(a,
                     "select status from qoschemaupdates where verno = '10.2.0.1' and stepname = "
                     "'AlterQoTasksMessage'"),
              "D");
    EXPECT_EQ(Scalar(a, type), pg ? "text" : "longtext");
    EXPECT_EQ(Rows(a, "select towhom, message from qotasks order by towhom"), kept);
    const std::string longer = "Sales (" + std::string(600, 'n') + ")  : Your Action is Required";
    a.Execute("insert into qotasks (towhom, message) values ('u4', :m)", {db::Param::Text("m", longer)});
    EXPECT_EQ(Scalar(a, "select message from qotasks where towhom = 'u4'"), longer);
    p.trace.clear();
    {
        TupdateMgr mgr(p.provider.get());
        mgr.AlterQoTasksMessage();
    }
    for (const std::string& t : p.trace) EXPECT_EQ(t.find("Firing SQL"), std::string::npos) << t;
}
}  // namespace updtest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_LAST_STEP_SERVER_CASES(Suite, server, kind)                                             \
    QO_SERVER_CASES(Suite, server, kind, updtest, LateStepsOnAProject, LookupIndexesOfStoredForms, \
                    TaskTextWidenedOnAProjectAt10200)
