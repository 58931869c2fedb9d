#pragma once
// Cases of the workflow definitions on a real server, written once and run on each kind: workflow rows,
// attachments with the history table and workflow columns of a form, identity user fields, roles, users
// and delegations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/provider/ProviderServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uWorkFlow.h"

namespace wfdeftest {

using provtest::Exec;

// A session with a provider and a workflow definition object on one baseline schema.
struct Fixture {
    Fixture(const testsupport::ServerSettings& s, const std::string& kind) : db(s, kind), p(db, kind, s) {
        wf = std::make_unique<TWorkflow>(p.provider.get());
    }
    std::string Kind() const { return p.session.dbm->Connection->DbType; }
    bool Pg() const { return Kind() == "postgre"; }
    // The rows of a query, one line per row with the values joined by "|".
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> out;
        platform::TXMLDocument d = p.provider->ExecSQL(sql, "", "", true);
        platform::TXMLNode data = d.DocumentElement().FindNode("data");
        if (!data) return out;
        for (const platform::TXMLNode& row : data.ChildElements()) {
            std::string line;
            for (int i = 0; i < row.ChildCount(); ++i) line += (i ? "|" : "") + row.Child(i).InnerText();
            out.push_back(line);
        }
        return out;
    }
    std::string One(const std::string& sql) { return p.One(sql); }
    // The columns of a table in the catalog, lower-cased, in their order.
    std::vector<std::string> Columns(const std::string& schema, const std::string& table) {
        std::vector<std::string> out;
        for (const std::string& c :
             Rows("select lower(column_name) as c from information_schema.columns where table_schema = '" +
                  schema + "' and lower(table_name) = '" + platform::LowerCase(table) +
                  "' order by ordinal_position"))
            out.push_back(c);
        return out;
    }
    bool HasColumn(const std::string& table, const std::string& column) {
        const std::vector<std::string> c = Columns(db.name(), table);
        return std::find(c.begin(), c.end(), platform::LowerCase(column)) != c.end();
    }
    dbmtest::TestDb db;
    provtest::Prov p;
    std::unique_ptr<TWorkflow> wf;
};

inline platform::TXMLDocument Props(const std::string& inner) {
    return platform::TXMLDocument::FromXML("<root maxlevel=\"2\">" + inner + "</root>");
}

inline std::vector<std::string> Lines(const platform::TStringList& l) {
    return std::vector<std::string>(l.begin(), l.end());
}

inline std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

inline void WorkflowRows(const testsupport::ServerSettings& s, const std::string& kind) {
    Fixture f(s, kind);
    TWorkflow& w = *f.wf;
    EXPECT_EQ(w.GetId(), "WK1");

    // The next name follows the largest number, not the largest name.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
        w.SaveWorkflow("WK" + std::to_string(i), "Flow " + std::to_string(i), Props("<Level1/>"), "", "", "",
                       false, "", false);
    EXPECT_EQ(w.GetId(), "WK13");

    // Saved twice: one row, the second props, the mail settings of the second call.
    const platform::TXMLDocument first = Props("<Level1><role>A</role></Level1>");
    w.SaveWorkflow("WK20", "Purchase", first, "Body :qop_workflowstatus", "http://127.0.0.1/act", "Subject",
                   true, "att", false);
    EXPECT_EQ(f.Rows("select caption, wno, appemail, mailcontent, chkms, url, mailsub, attach, auth from "
                     "qoworkflow where name = 'WK20'"),
              std::vector<std::string>{
                  "Purchase|20|T|Body :qop_workflowstatus|T|http://127.0.0.1/act|Subject|att|F"});
    const platform::TXMLDocument second =
        Props("<Level1><role>B</role></Level1><Level2><role>C</role></Level2>");
    w.SaveWorkflow("WK20", "Purchases", second, "", "", "", false, "", true);
    EXPECT_EQ(
        f.Rows("select caption, wno, appemail, mailcontent, chkms, auth from qoworkflow where name = 'WK20'"),
        std::vector<std::string>{"Purchases|20|F||F|T"});
    EXPECT_EQ(w.GetWorkflowprops("WK20").Xml(), second.Xml());
    EXPECT_EQ(w.GetWorkflowprops("WK99").Xml(), platform::TXMLDocument::FromXML("<root></root>").Xml());

    // A props document of more than 30000 bytes comes back whole.
    std::string levels;
    for (int i = 1; i <= 99; ++i)
        levels += "<Level" + std::to_string(i) + "><role>" + std::string(400, 'r') + "</role></Level" +
                  std::to_string(i) + ">";
    const platform::TXMLDocument big = Props(levels);
    w.SaveWorkflow("WK21", "Big", big, "", "", "", false, "", false);
    EXPECT_EQ(w.GetWorkflowprops("WK21").Xml(), big.Xml());

    // A table without all the mail columns keeps the workflow without its mail settings.
    Exec(f.db, "alter table qoworkflow drop column auth");
    w.SaveWorkflow("WK30", "Old", first, "Body", "http://127.0.0.1/act", "Subject", true, "att", true);
    EXPECT_EQ(
        f.Rows("select caption, wno, appemail, mailcontent, chkms, url from qoworkflow where name = 'WK30'"),
        std::vector<std::string>{"Old|30||||"});
    EXPECT_EQ(w.GetWorkflowprops("WK30").Xml(), first.Xml());
    Exec(f.db, "delete from qoworkflow where name = 'WK30'");

    // A name that is not "WK" and digits is refused before anything is written.
    for (const char* bad : {"WKx", "WK", "AB12", "WK1 2"}) {
        EXPECT_THROW(w.SaveWorkflow(bad, "Bad", first, "", "", "", false, "", false), platform::EConvertError)
            << bad;
    }
    EXPECT_EQ(f.One("select count(*) as n from qoworkflow where caption = 'Bad'"), "0");

    // Lists and duplicate checks.
    auto list = w.ListWorkflows();
    ASSERT_EQ(list->Count(), 12);
    EXPECT_EQ((*list)[0], "WK1=Flow 1");
    EXPECT_GE(list->IndexOf("WK20=Purchases"), 0);
    EXPECT_GE(list->IndexOf("WK21=Big"), 0);
    EXPECT_TRUE(w.CheckDuplicateCaption("Flow 2", "WK1"));
    EXPECT_FALSE(w.CheckDuplicateCaption("Flow 2", "WK2"));
    EXPECT_TRUE(w.CheckDuplicate("PURCHASES"));
    EXPECT_FALSE(w.CheckDuplicate("Sales"));

    // Removing: refused while attached; the second form removes the attachments too.
    Exec(f.db, "insert into qoattachworkflow (wkid, transid) values ('WK2', 'sinv')");
    EXPECT_EQ(w.Remove("Flow 2", "WK2"), "Workflow has been attached to a transaction. Cannot Remove.");
    EXPECT_EQ(f.One("select count(*) as n from qoworkflow where name = 'WK2'"), "1");
    EXPECT_EQ(w.Remove("Flow 3", "WK3"), "Workflow Flow 3 has been Removed");
    EXPECT_EQ(f.One("select count(*) as n from qoworkflow where name = 'WK3'"), "0");
    EXPECT_EQ(w.Remove("Flow 2", "WK2", "1"), "Workflow Flow 2 has been Removed");
    EXPECT_EQ(f.One("select count(*) as n from qoworkflow where name = 'WK2'"), "0");
    EXPECT_EQ(f.One("select count(*) as n from qoattachworkflow where wkid = 'WK2'"), "0");
    // Quotes in names stay values.
    EXPECT_EQ(w.Remove("x", "WK1' or '1'='1"), "Workflow x has been Removed");
    EXPECT_EQ(f.One("select count(distinct name) as n from qoworkflow"), "10");
}

// A form "sinv" on primary table sinv (without workflow columns) in schema `schema` (empty: none).
inline void StoreForm(Fixture& f, const std::string& schema, bool workflow = true) {
    const std::string def =
        "<root><sinv cat=\"tstruct\"><a1>sinv</a1><a2>Sales</a2><a24>" + schema +
        "</a24></sinv><dc1 cat=\"dc\"><a1>dc1</a1><a5>sinv</a5></dc1><dc2 cat=\"dc\"><a1>dc2</a1>"
        "<a5>sinvdet</a5></dc2></root>";
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(def);
    f.p.provider->SetStructure("tstructs", "sinv", "Sales", doc, false);
    if (workflow) Exec(f.db, "update tstructs set workflow = 't' where name = 'sinv'");
}

inline const std::vector<std::string>& HistoryColumns() {
    static const std::vector<std::string> c{"recordid",     "comments",  "updusername",
                                            "app_datetime", "app_level", "app_desc"};
    return c;
}

inline void Attachments(const testsupport::ServerSettings& s, const std::string& kind) {
    Fixture f(s, kind);
    TWorkflow& w = *f.wf;
    Exec(f.db, "create table sinv (sinvid numeric(16), docno varchar(20))");
    StoreForm(f, "");
    w.SaveWorkflow("WK1", "First", Props("<Level1/>"), "", "", "", false, "", false);
    w.SaveWorkflow("WK2", "Second", Props("<Level1/>"), "", "", "", false, "", false);
    w.GetSchemaAndTables("sinv");
    EXPECT_EQ(w.Wschema, "");
    EXPECT_EQ(w.WPtable, "sinv");

    // Single-condition attachments: the condition from its "iif" on; the history table and the workflow
    // columns appear.
    w.SType = "a";
    w.SaveAttachInfo("amount > 100", "WK1", "sinv", "x := iif(amount > 100, 't', 'f')", "t", "f", "t");
    EXPECT_EQ(f.Columns(f.db.name(), "sinvworkflow"), HistoryColumns());
    for (const char* c : {"wkid", "app_level", "app_desc", "app_slevel", "wfroles"})
        EXPECT_TRUE(f.HasColumn("sinv", c)) << c;
    // The columns are usable as the run time writes them.
    Exec(f.db,
         "insert into sinv (sinvid, wkid, app_level, app_desc, app_slevel, wfroles) values "
         "(1, 'WK1', 2, 4, 1, 'B,C')");
    w.SType = "b";
    w.SaveAttachInfo("no condition", "WK2", "sinv", "plain text", "f", "t", "f");
    EXPECT_EQ(f.Rows("select wkid, subtype, condtext, wf_condition, wf_cancel, wf_edit, wf_reapproval from "
                     "qoattachworkflow order by wkid"),
              (std::vector<std::string>{"WK1|a|amount > 100|iif(amount > 100, 't', 'f')|t|f|t",
                                        "WK2|b|no condition||f|t|f"}));
    // The same pair again updates its row only.
    w.SType = "a";
    w.SaveAttachInfo("amount > 5", "WK1", "sinv", "iif(amount > 5, 't', 'f')", "f", "f", "f");
    EXPECT_EQ(f.One("select count(*) as n from qoattachworkflow"), "2");
    EXPECT_EQ(f.One("select wf_condition from qoattachworkflow where wkid = 'WK1'"),
              "iif(amount > 5, 't', 'f')");
    // An existing history table and columns are kept.
    EXPECT_EQ(f.One("select count(*) as n from sinv where wkid = 'WK1'"), "1");

    EXPECT_EQ(w.GetId("sinv", "a"), "WK1");
    EXPECT_EQ(w.GetId("sinv", "b"), "WK2");
    EXPECT_EQ(w.GetId("sinv", "c"), "");
    EXPECT_EQ(w.GetWorkflowNames("SINV"), "WK1~First,WK2~Second");
    EXPECT_EQ(w.GetWorkflowNames("other"), "");
    // The lists follow no order of their own (the statements have none).
    EXPECT_EQ(Sorted(Lines(*w.GetWorkflowConditions("sinv", ""))),
              (std::vector<std::string>{"WK1~First$amount > 5", "WK2~Second$no condition"}));
    EXPECT_EQ(Lines(*w.GetWorkflowConditions("", "wk1")),
              std::vector<std::string>{"amount > 5~f$f$$f$$$iif(amount > 5, 't', 'f')"});
    std::vector<std::string> attached;
    for (const platform::TXMLNode& n : w.GetAttachDetails("sinv").DocumentElement().ChildElements())
        attached.push_back(n.Xml());
    EXPECT_EQ(
        Sorted(attached),
        (std::vector<std::string>{
            "<WK1 caption=\"First\" condtext=\"amount &gt; 5\" cancel=\"f\" edit=\"f\" reapproval=\"f\"/>",
            "<WK2 caption=\"Second\" condtext=\"no condition\" cancel=\"f\" edit=\"t\" reapproval=\"f\"/>"}));
    EXPECT_EQ(w.GetAttachDetails("sinv", "WK2").Xml(),
              platform::TXMLDocument::FromXML(
                  "<root><WORK condtext=\"no condition\" cancel=\"f\" edit=\"t\" reapproval=\"f\"/></root>")
                  .Xml());
    EXPECT_EQ(w.GetAttachDetails("other").Xml(), platform::TXMLDocument::FromXML("<root></root>").Xml());

    // Every attachment of a workflow gets the new condition.
    w.RemoveCondition("WK2", "iif(1=1,'t','f')", "it's always");
    EXPECT_EQ(f.Rows("select condtext, wf_condition from qoattachworkflow where wkid = 'WK2'"),
              std::vector<std::string>{"it's always|iif(1=1,'t','f')"});

    // The forms with workflow; a service also lists their workflows.
    f.p.gf().userroles = "default";
    EXPECT_EQ(Lines(*w.LoadTransactions()), std::vector<std::string>{"sinv=Sales"});
    f.p.gf().IsService = true;
    const std::vector<std::string> service = Lines(*w.LoadTransactions());
    ASSERT_EQ(service.size(), 1u);
    ASSERT_EQ(service[0].rfind("sinv=Sales$", 0), 0u) << service[0];
    EXPECT_EQ(Sorted(platform::SplitString(service[0].substr(11), ",")),
              (std::vector<std::string>{"WK1~First", "WK2~Second"}));
    f.p.gf().IsService = false;

    // Multi-condition mode: one row per form holding the attachment document.
    w.DeleteAttaches("sinv");
    EXPECT_EQ(f.One("select count(*) as n from qoattachworkflow"), "0");
    EXPECT_EQ(w.GetMultiCondAttachDetails("sinv").Xml(),
              platform::TXMLDocument::FromXML("<root></root>").Xml());
    const platform::TXMLDocument multi = platform::TXMLDocument::FromXML(
        "<root><c1 wkid=\"WK1\"><l1><f>amount</f><o>Greater Than</o><v1>100</v1><v2/><j/></l1></c1>"
        "<c2 wkid=\"WK2\"/></root>");
    w.SaveMultiCondAttachInfo("sinv", multi);
    w.SaveMultiCondAttachInfo("sinv", multi);
    EXPECT_EQ(f.One("select count(*) as n from qoattachworkflow where transid = 'sinv'"), "1");
    EXPECT_EQ(w.GetMultiCondAttachDetails("sinv").Xml(), multi.Xml());
    EXPECT_EQ(f.One("select count(*) as n from qoattachworkflow where wkid is null"), "1");
}

// The history table in a schema (PostgreSQL) or database (MariaDB) of its own, and its move.
inline void HistoryTableSchemas(const testsupport::ServerSettings& s, const std::string& kind) {
    Fixture f(s, kind);
    TWorkflow& w = *f.wf;
    testsupport::BaselineSchema sales(s, kind, testsupport::BaselineTables::None(), "qowfs");
    testsupport::BaselineSchema archive(s, kind, testsupport::BaselineTables::None(), "qowfa");
    Exec(f.db, "create table " + sales.name() + ".sinv (sinvid numeric(16))");
    StoreForm(f, sales.name());
    w.SaveWorkflow("WK1", "First", Props("<Level1/>"), "", "", "", false, "", false);
    w.GetSchemaAndTables("sinv");
    EXPECT_EQ(w.Wschema, sales.name() + ".");
    w.SaveAttachInfo("", "WK1", "sinv", "", "t", "t", "t");
    EXPECT_EQ(f.Columns(sales.name(), "sinvworkflow"), HistoryColumns());
    EXPECT_TRUE(f.Columns(f.db.name(), "sinvworkflow").empty());
    const std::vector<std::string> primary = f.Columns(sales.name(), "sinv");
    EXPECT_EQ(primary,
              (std::vector<std::string>{"sinvid", "wkid", "app_level", "app_desc", "app_slevel", "wfroles"}));
    Exec(f.db, "insert into " + sales.name() + ".sinvworkflow (recordid, updusername) values (7, 'ann')");

    // The move asks first; without anybody to ask nothing is copied.
    std::vector<std::string> asked;
    std::vector<bool> answers;
    w.OnAskYesNo = [&](const std::string& q) {
        asked.push_back(q);
        const bool a = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    };
    const std::string from = sales.name() + ".", to = archive.name() + ".";
    answers = {false};
    EXPECT_TRUE(w.createWorkTables(from, to, "sinvworkflow", "sinv"));
    EXPECT_EQ(asked, std::vector<std::string>{"Do you want to drop table " + from + "sinvworkflow?"});
    EXPECT_EQ(f.One("select updusername from " + to + "sinvworkflow"), "ann");
    EXPECT_EQ(f.One("select count(*) as n from " + from + "sinvworkflow"), "1");
    // The target exists now: declined overwrite changes nothing and answers false.
    asked.clear();
    Exec(f.db, "delete from " + to + "sinvworkflow");
    answers = {false};
    EXPECT_FALSE(w.createWorkTables(from, to, "sinvworkflow", "sinv"));
    EXPECT_EQ(asked, std::vector<std::string>{"Table " + to +
                                              "sinvworkflow already exists. Do you want to overwrite?"});
    EXPECT_EQ(f.One("select count(*) as n from " + to + "sinvworkflow"), "0");
    // Overwrite, copy and drop the old one.
    answers = {true, true};
    EXPECT_TRUE(w.createWorkTables(from, to, "sinvworkflow", "sinv"));
    EXPECT_EQ(f.One("select updusername from " + to + "sinvworkflow"), "ann");
    EXPECT_TRUE(f.Columns(sales.name(), "sinvworkflow").empty());
    // Unassigned: No.
    w.OnAskYesNo = nullptr;
    EXPECT_FALSE(w.createWorkTables(from, to, "sinvworkflow", "sinv"));
    EXPECT_EQ(f.One("select count(*) as n from " + to + "sinvworkflow"), "1");

    // A table name that is no identifier creates nothing and answers false.
    EXPECT_FALSE(w.createWorkTables("", "sinvworkflow x", "sinv"));
}

inline void UserFields(const testsupport::ServerSettings& s, const std::string& kind) {
    Fixture f(s, kind);
    TWorkflow& w = *f.wf;
    f.p.gf().AppVars = std::make_unique<platform::TStringList>();
    EXPECT_EQ(Lines(*w.GetUserIdentity()), std::vector<std::string>{"ReportingTo"});

    // branch becomes a column of both tables; a blank type or size only registers the field; a name that is
    // no identifier is left out.
    platform::TStringList names, types, sizes;
    names.AddStrings(std::vector<std::string>{"branch", "region", "zone", "a;drop table qousers", "grade"});
    types.AddStrings(std::vector<std::string>{"Character", "numeric", "", "c", "c"});
    sizes.AddStrings(std::vector<std::string>{"20", "5", "10", "5", ""});
    w.AddUserFields(names, types, sizes);
    for (const char* t : {"qousers", "qotasks"}) {
        EXPECT_TRUE(f.HasColumn(t, "branch")) << t;
        EXPECT_TRUE(f.HasColumn(t, "region")) << t;
        EXPECT_FALSE(f.HasColumn(t, "zone")) << t;
        EXPECT_FALSE(f.HasColumn(t, "grade")) << t;
    }
    EXPECT_EQ(f.Rows("select fldname, fldtype, fldwidth, fldordno from qotempuserfields order by fldordno"),
              (std::vector<std::string>{"branch|C|20|0", "region|n|5|1", "zone||10|2", "grade|c|0|3"}));
    Exec(f.db, "update qousers set branch = 'North' where 1=2");  // the column takes values

    // An existing column of qousers only: the task column is added and the field registered again.
    Exec(f.db, "alter table qousers add dept varchar(10)");
    names.Clear(), types.Clear(), sizes.Clear();
    names.Add("dept"), types.Add("c"), sizes.Add("10");
    w.AddUserFields(names, types, sizes);
    EXPECT_TRUE(f.HasColumn("qotasks", "dept"));
    EXPECT_EQ(f.One("select fldordno from qotempuserfields where fldname = 'dept'"), "4");
    w.AddUserFields(names, types, sizes);
    EXPECT_EQ(f.One("select count(*) as n from qotempuserfields where fldname = 'dept'"), "2");

    // Inside a transaction a refused column neither stops the others nor ends the transaction. MariaDB
    // would commit the transaction at an alter table: there every column is refused inside one.
    TDBManager& dbm = *f.p.session.dbm;
    dbm.StartTransaction("app1");
    names.Clear(), types.Clear(), sizes.Clear();
    names.AddStrings(std::vector<std::string>{"oddity", "unit"});
    types.AddStrings(std::vector<std::string>{"x", "c"});
    sizes.AddStrings(std::vector<std::string>{"5", "8"});
    w.AddUserFields(names, types, sizes);
    EXPECT_TRUE(dbm.InTransaction());
    dbm.Commit("app1");
    const bool columnsInTransaction = kind == "postgre";
    EXPECT_FALSE(f.HasColumn("qousers", "oddity"));
    EXPECT_EQ(f.HasColumn("qousers", "unit"), columnsInTransaction);
    EXPECT_EQ(f.HasColumn("qotasks", "unit"), columnsInTransaction);
    EXPECT_EQ(f.One("select count(*) as n from qotempuserfields where fldname in ('oddity', 'unit')"), "2");
    names.Clear(), types.Clear(), sizes.Clear();
    names.Add("dept"), types.Add("c"), sizes.Add("10");

    // Parallel lists of unequal length raise.
    types.Clear();
    EXPECT_THROW(w.AddUserFields(names, types, sizes), platform::Exception);

    auto ids = w.GetUserIdentity();
    ASSERT_EQ(ids->Count(), 8);
    EXPECT_EQ((*ids)[0], "ReportingTo");
    std::vector<std::string> fields = Lines(*ids);
    fields.erase(fields.begin());
    std::sort(fields.begin(), fields.end());
    EXPECT_EQ(fields,
              (std::vector<std::string>{"branch", "dept", "grade", "oddity", "region", "unit", "zone"}));
    f.p.gf().AppVars->Add("m_workflow=select username, usergroup from qouserlevelgroups");
    ids = w.GetUserIdentity();
    EXPECT_EQ((*ids)[ids->Count() - 1], "Custom");
    EXPECT_EQ(ids->Count(), 9);

    // Dropping: columns and registry rows go; an empty list does nothing.
    w.DeleteUserFields(platform::TStringList());
    EXPECT_EQ(f.One("select count(*) as n from qotempuserfields"), "8");
    names.Clear();
    names.AddStrings(std::vector<std::string>{"branch", "", "dept"});
    w.DeleteUserFields(names);
    for (const char* t : {"qousers", "qotasks"}) {
        EXPECT_FALSE(f.HasColumn(t, "branch")) << t;
        EXPECT_FALSE(f.HasColumn(t, "dept")) << t;
        EXPECT_TRUE(f.HasColumn(t, "region")) << t;
    }
    EXPECT_EQ(f.Rows("select fldname from qotempuserfields order by fldordno"),
              (std::vector<std::string>{"region", "zone", "grade", "oddity", "unit"}));

    // Without ReportingTo and without the registry: nothing, even with "m_workflow".
    Exec(f.db, "drop table qotempuserfields");
    Exec(f.db, "alter table qousers drop column reportingto");
    EXPECT_TRUE(w.GetUserIdentity()->Count() == 0);
}

inline void RolesUsersAndDelegations(const testsupport::ServerSettings& s, const std::string& kind) {
    Fixture f(s, kind);
    TWorkflow& w = *f.wf;
    for (const char* u : {"carl", "ann", "bob"})
        Exec(f.db, std::string("insert into qousers (username) values ('") + u + "')");
    for (const char* g : {"sales", "buyer", "admin"})
        Exec(f.db, std::string("insert into qousergroups (groupname) values ('") + g + "')");
    EXPECT_EQ(Lines(*w.LoadUsers()), (std::vector<std::string>{"ann", "bob", "carl"}));
    auto roles = w.GetRoles();
    std::vector<std::string> names;
    for (roles->first(); !roles->eof(); roles->next())
        names.push_back(roles->fieldbyname("rname").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "buyer", "sales"}));
    Exec(f.db, "alter table qousergroups add active varchar(1)");
    Exec(f.db, "update qousergroups set active = 'T' where groupname <> 'buyer'");
    roles = w.GetRoles();
    names.clear();
    for (roles->first(); !roles->eof(); roles->next())
        names.push_back(roles->fieldbyname("rname").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"admin", "sales"}));

    // Delegations in the session's date format.
    f.p.gf().ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    f.p.gf().ShortDateFormat.DateSeparator = '/';
    EXPECT_EQ(w.LoadDelegations().Xml(), platform::TXMLDocument::FromXML("<root></root>").Xml());
    EXPECT_EQ(w.SaveDelegation("ann", "bob", "05/03/2024", "10/03/2024"), "");
    EXPECT_EQ(w.SaveDelegation("ann", "bob", "01/04/2024", " "), "");
    EXPECT_EQ(w.SaveDelegation("carl", "bob", "01/02/2024", ""), "");
    f.p.trace.clear();
    EXPECT_EQ(w.SaveDelegation("ann", "carl", "31/02/2024", ""), "'31/02/2024' is not a valid date");
    EXPECT_EQ(f.p.Count("error: '31/02/2024' is not a valid date"), 1);
    EXPECT_EQ(w.SaveDelegation("o'hara", "bob", "01/01/2024", ""), "");
    EXPECT_EQ(f.One("select count(*) as n from qodelegateusers"), "4");
    platform::TXMLNode root = w.LoadDelegations().DocumentElement();
    ASSERT_EQ(root.ChildCount(), 4);
    EXPECT_EQ(root.Child(0).NodeName(), "row1");
    EXPECT_EQ(root.Child(0).Attribute("fromdate").substr(0, 10), "01/04/2024");
    EXPECT_EQ(root.Child(0).Attribute("todate"), "");
    EXPECT_EQ(root.Child(1).Attribute("fromuser") + ">" + root.Child(1).Attribute("touser"), "ann>bob");
    EXPECT_EQ(root.Child(1).Attribute("todate").substr(0, 10), "10/03/2024");
    EXPECT_EQ(root.Child(3).NodeName(), "row4");
    EXPECT_EQ(root.Child(3).Attribute("fromuser"), "o'hara");

    // Removing: an empty to-date removes exactly the open-ended delegation of the pair and from-date.
    Exec(f.db, std::string("insert into qodelegateusers (fromuser, touser, fromdate, todate) values ('ann', "
                           "'bob', ") +
                   "'2024-04-01', '2024-05-01')");
    EXPECT_EQ(w.RemoveDelegation("ann", "bob", "01/04/2024", ""), "");
    EXPECT_EQ(f.Rows("select fromuser, touser from qodelegateusers where fromuser = 'ann' order by fromdate"),
              (std::vector<std::string>{"ann|bob", "ann|bob"}));
    EXPECT_EQ(f.One("select count(*) as n from qodelegateusers where todate is null and fromuser = 'ann'"),
              "0");
    EXPECT_EQ(w.RemoveDelegation("ann", "bob", "05/03/2024", "10/03/2024"), "");
    EXPECT_EQ(w.RemoveDelegation("ann", "bob", "01/04/2024", "01/05/2024"), "");
    EXPECT_EQ(f.One("select count(*) as n from qodelegateusers where fromuser = 'ann'"), "0");
    EXPECT_THROW(w.RemoveDelegation("ann", "bob", "xx", ""), platform::EConvertError);
    EXPECT_EQ(f.One("select count(*) as n from qodelegateusers"), "2");
}

}  // namespace wfdeftest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_WORKFLOWDEF_SERVER_CASES(Suite, server, kind)                                            \
    QO_SERVER_CASES(Suite, server, kind, wfdeftest, WorkflowRows, Attachments, HistoryTableSchemas, \
                    UserFields, RolesUsersAndDelegations)
