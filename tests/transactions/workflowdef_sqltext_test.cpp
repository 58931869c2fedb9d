// The workflow definitions' statements per database kind, on a scripted connection, and the condition
// document built from the editor's condition text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/StringList.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uWorkFlow.h"

namespace {

using platform::ContainsStr;

// A definition object on a scripted connection of `kind`; the probes of the tables and columns named in
// `missing` fail.
struct WfSession {
    // The kind, the date string and the query script are set before `wf` is built, so anything its
    // constructor reads or sends already meets them. The script captures `this`, so a session must
    // stay where it was made and not be moved.
    explicit WfSession(const std::string& kind, std::vector<std::string> missingNames = {})
        : s(kind), missing(std::move(missingNames)) {
        const TDbDialect d = DialectOf(kind);
        s.gf().dbase = kind;
        s.gf().DbDateString = d.DbDateString;
        s.fake->onQuery = [this](const std::string& sql,
                                 const db::Params&) -> std::unique_ptr<db::IDbResult> {
            // Only the statement is lower-cased, so the entries of `missing` must be given in
            // lower case. Each is matched as a part of the text, and the exception plays the
            // server's error for an object that does not exist.
            for (const std::string& m : missing)
                if (ContainsStr(platform::LowerCase(sql), m)) throw platform::Exception("no such object");
            return nullptr;
        };
        wf = std::make_unique<TWorkflow>(s.provider.get());
    }
    // The statements sent since the last call, without probes and reads.
    std::vector<std::string> Changes() {
        std::vector<std::string> out;
        // A select normally only reads, but "select * into b.t from a.t" creates a table, which is
        // how ms sql copies one. Such a statement therefore counts as a change.
        for (const std::string& sql : All())
            if (!platform::StartsText("select", sql) || ContainsStr(sql, " into ")) out.push_back(sql);
        return out;
    }
    // Every statement sent since the last call.
    std::vector<std::string> All() {
        std::vector<std::string> out;
        for (size_t i = seen; i < s.fake->calls.size(); ++i) {
            // Line ends at the end of a statement are cut off so that the expected texts can be
            // written without them.
            std::string sql = s.fake->calls[i].sql;
            while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r')) sql.pop_back();
            out.push_back(sql);
        }
        // Moving the mark makes each statement come out once. Changes() goes through here too, so
        // the reads it leaves out are used up as well and a later All() does not return them.
        seen = s.fake->calls.size();
        return out;
    }
    storetest::Session s;
    std::vector<std::string> missing;
    size_t seen = 0;
    // Declared last and so destroyed first, while the session whose provider it was given by raw
    // pointer is still alive.
    std::unique_ptr<TWorkflow> wf;
};

struct HistoryCase {
    std::string kind;
    std::vector<std::string> statements;
};

// With the history table and the workflow columns reported missing, one call must create the table
// and then add the five columns in this order. Oracle gets upper-case names, ms sql bracketed
// ones.
TEST(WorkflowDefSqlText, HistoryTableAndWorkflowColumnsPerKind) {
    const std::vector<HistoryCase> cases{
        {"oracle",
         {"Create Table SALES.SINVWORKFLOW(recordid numeric(16), comments varchar2(250),  updusername "
          "varchar2(50), app_datetime varchar2(25), app_level numeric(3),  app_desc number(1))",
          "Alter table SALES.SINV add Wkid  VARCHAR2(15)",
          "Alter table SALES.SINV add App_level  NUMERIC(3,0)",
          "Alter table SALES.SINV add App_desc  NUMERIC(1,0)",
          "Alter table SALES.SINV add App_slevel  NUMERIC(3,0)",
          "Alter table SALES.SINV add WFRoles  VARCHAR2(250)"}},
        {"ms sql",
         {"Create Table [SALES].[SINVWORKFLOW] (recordid numeric(16), comments varchar(250),  updusername "
          "varchar(50), app_datetime varchar(25), app_level numeric(3),  app_desc numeric(1))",
          "Alter table [SALES].[SINV] add [Wkid]  VARCHAR(15)",
          "Alter table [SALES].[SINV] add [App_level]  NUMERIC(3,0)",
          "Alter table [SALES].[SINV] add [App_desc]  NUMERIC(1,0)",
          "Alter table [SALES].[SINV] add [App_slevel]  NUMERIC(3,0)",
          "Alter table [SALES].[SINV] add [WFRoles]  VARCHAR(250)"}},
    };
    for (const HistoryCase& c : cases) {
        // The table probe is listed twice because a bracketed name puts "]" before the blank. No
        // entry names App_level or App_desc, yet both are expected to be added, so they do not
        // wait for a failed probe of their own.
        WfSession w(c.kind, {"sinvworkflow where 1=2", "sinvworkflow] where 1=2", "select wkid ",
                             "select app_slevel ", "select wfroles "});
        EXPECT_TRUE(w.wf->createWorkTables("sales.", "sinvWorkflow", "sinv")) << c.kind;
        EXPECT_EQ(w.Changes(), c.statements) << c.kind;
    }
}

// Moving the history table from schema a to schema b: the probe of the target fails, so the table
// is copied, and after a yes to the question the source is dropped.
TEST(WorkflowDefSqlText, HistoryTableMovePerKind) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"oracle", "create table b.sinvWorkflow as select * from a.sinvWorkflow"},
        {"postgre", "create table b.sinvWorkflow as select * from a.sinvWorkflow"},
        {"mysql", "create table b.sinvWorkflow as select * from a.sinvWorkflow"},
        {"ms sql", "select * into b.sinvWorkflow from a.sinvWorkflow"},
    };
    for (const auto& [kind, copy] : cases) {
        // The target's name is given plain and bracketed so that the probe fails however the kind
        // quotes it. The copy reads "from a.", so neither entry matches it.
        WfSession w(kind, {"from b.sinvworkflow", "from [b].[sinvworkflow]"});
        std::vector<std::string> asked;
        w.wf->OnAskYesNo = [&](const std::string& q) {
            asked.push_back(q);
            return true;
        };
        EXPECT_TRUE(w.wf->createWorkTables("a.", "b.", "sinvWorkflow", "sinv")) << kind;
        const std::vector<std::string> changes = w.Changes();
        // This must stop the test on a wrong count, since the next lines index both entries.
        ASSERT_EQ(changes.size(), 2u) << kind;
        EXPECT_EQ(changes[0], copy);
        // Only the beginning is compared; whatever follows the table name is left open.
        EXPECT_TRUE(platform::StartsText("Drop Table A.SINVWORKFLOW", changes[1])) << changes[1];
        // Exactly one question is asked, and it shows the table name in the case the caller
        // passed.
        EXPECT_EQ(asked, std::vector<std::string>{"Do you want to drop table a.sinvWorkflow?"});
    }
    // Names that are no identifiers never reach the statement.
    WfSession w("oracle", {"from b.sinvworkflow"});
    // The answer is yes, so the false result below cannot come from a declined drop.
    w.wf->OnAskYesNo = [](const std::string&) { return true; };
    EXPECT_FALSE(w.wf->createWorkTables("a.", "b.x;drop table y;", "t", "sinv"));
    // All() is used rather than Changes() so that the probes are searched for the name too.
    for (const std::string& sql : w.All()) EXPECT_FALSE(ContainsStr(sql, "drop table y")) << sql;
}

TEST(WorkflowDefSqlText, ReadsCastTextColumnsOnMsSql) {
    struct Case {
        std::string kind, attach, attachOne, byForm, byWorkflow;
    };
    // On ms sql the cast columns get their own names back through "as", so they can be read by
    // name as on oracle. Reading by position would not carry over: in the last statement
    // wf_reapproval comes before wf_condition on ms sql and after it on oracle.
    const std::vector<Case> cases{
        {"ms sql",
         "select cast(a.condtext as text) as condtext, a.wkid, "
         "b.caption,a.wf_cancel,a.wf_edit,a.wf_reapproval "
         "from QoAttachWorkflow a,QoWorkflow b where b.name=a.wkid and transid='sinv'",
         "select cast(condtext as text) as condtext,wkid,wf_cancel,wf_edit,wf_reapproval from "
         "QoAttachWorkflow "
         "where transid='sinv' and wkid = 'WK1'",
         "select wf.name,wf.caption, cast(wa.condtext as text) as condtext from qoworkflow wf, "
         "qoattachworkflow "
         "wa where wa.wkid=wf.name and lower(wa.transid) = lower( :transid )",
         "select cast(condtext as text) as condtext,wf_cancel,wf_edit,wf_reapproval,cast(wf_condition as "
         "text) "
         "as wf_condition from qoattachworkflow where lower(wkid)=lower(:name)"},
        {"oracle",
         "select a.condtext, a.wkid, b.caption,a.wf_cancel,a.wf_edit,a.wf_reapproval from QoAttachWorkflow "
         "a,QoWorkflow b where b.name=a.wkid and transid='sinv'",
         "select condtext,wkid,wf_cancel,wf_edit,wf_reapproval from QoAttachWorkflow where transid='sinv' "
         "and "
         "wkid = 'WK1'",
         "select wf.name,wf.caption,wa.condtext from qoworkflow wf, qoattachworkflow wa where "
         "wa.wkid=wf.name "
         "and lower(wa.transid) = lower( :transid )",
         "select condtext,wf_cancel,wf_edit,wf_condition,wf_reapproval from qoattachworkflow where "
         "lower(wkid)=lower(:name)"},
    };
    for (const Case& c : cases) {
        WfSession w(c.kind);
        w.wf->GetAttachDetails("sinv");
        w.wf->GetAttachDetails("sinv", "WK1");
        // The same method serves both searches: with a form given it looks up that form's
        // workflows, and with an empty form it looks up by workflow name.
        w.wf->GetWorkflowConditions("sinv", "");
        w.wf->GetWorkflowConditions("", "WK1");
        // Counting starts at zero, so a statement sent while `wf` was being built would show up
        // here as well. The list of exactly four rules that out.
        EXPECT_EQ(w.All(), (std::vector<std::string>{c.attach, c.attachOne, c.byForm, c.byWorkflow}))
            << c.kind;
    }
}

TEST(WorkflowDefSqlText, DelegationDatesPerKind) {
    // Dates come in as day/month/year, so 05/03/2024 is 5 March: ms sql gets 03/05/2024 for its
    // style 101, mariadb gets 2024-03-05. Both numbers are below 13, so a swapped day and month
    // would still be a valid date, and only comparing the text reveals it. The quote in o'hara
    // must arrive doubled.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"oracle",
         "insert into QoDelegateUsers(fromuser, touser, fromdate, todate) values('o''hara','bob',"
         "to_date('05/03/2024 00:00:00','dd/mm/yyyy hh24:mi:ss'),to_date('10/03/2024 "
         "00:00:00','dd/mm/yyyy hh24:mi:ss'))"},
        {"ms sql",
         "insert into QoDelegateUsers(fromuser, touser, fromdate, todate) values('o''hara','bob',"
         "CONVERT(VARCHAR(23), '03/05/2024', 101),CONVERT(VARCHAR(23), '03/10/2024', 101))"},
        {"mariadb",
         "insert into QoDelegateUsers(fromuser, touser, fromdate, todate) values('o''hara','bob',"
         "date_format('2024-03-05', '%Y-%m-%d %T'),date_format('2024-03-10', '%Y-%m-%d %T'))"},
    };
    for (const auto& [kind, insert] : cases) {
        WfSession w(kind);
        // An empty result means success; the method answers with text, not with a flag.
        EXPECT_EQ(w.wf->SaveDelegation("o'hara", "bob", "05/03/2024", "10/03/2024"), "") << kind;
        EXPECT_EQ(w.Changes(), std::vector<std::string>{insert}) << kind;
    }
    WfSession w("oracle");
    // A time given with the date is kept, where a bare date gets 00:00:00. The empty end date has
    // to become "is null", because a comparison with = never matches a null column.
    EXPECT_EQ(w.wf->RemoveDelegation("ann", "bob", "05/03/2024 10:30:00", ""), "");
    EXPECT_EQ(w.Changes(),
              std::vector<std::string>{
                  "delete from QoDelegateUsers where fromuser = 'ann' and touser = 'bob' and fromdate = "
                  "to_date('05/03/2024 10:30:00','dd/mm/yyyy hh24:mi:ss') and todate is null"});
}

// The condition document of a condition text as one line per clause: f|o|v1|v2|j.
std::vector<std::string> Clauses(const std::string& text) {
    WfSession w("postgre");
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<root></root>");
    w.wf->ExtractFldFromConditon(text, doc.DocumentElement());
    std::vector<std::string> out;
    int n = 0;
    for (const platform::TXMLNode& l : doc.DocumentElement().ChildElements()) {
        // Clauses are numbered from 1 without gaps (l1, l2 and so on), and this is checked here
        // for each text that goes through the helper.
        EXPECT_EQ(l.NodeName(), "l" + std::to_string(++n));
        std::string line = l.FindNode("f").Text();
        for (const char* e : {"o", "v1", "v2", "j"}) line += "|" + l.FindNode(e).Text();
        out.push_back(line);
    }
    return out;
}

// The joining word is stored with the clause before it, so the last clause has an empty j. A comma
// splits the value into v1 and v2 and the blank after it is kept: "x, y" gives "x" and " y".
TEST(WorkflowDefSqlText, ConditionTextBecomesClauses) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"(amount Greater Than 100) And (branch Equal to North) Or (city Contains a,b)",
         {"amount|Greater Than|100||And", "branch|Equal to|North||Or", "city|Contains|a|b|"}},
        {"(qty Less Than or Equal to 5)", {"qty|Less Than or Equal to|5||"}},
        {"(qty Greater Than or Equal to 5)", {"qty|Greater Than or Equal to|5||"}},
        {"(qty Not Equal to 5)", {"qty|Not Equal to|5||"}},
        {"(qty Less Than 5)", {"qty|Less Than|5||"}},
        {"(code Contains x)", {"code|Contains|||"}},
        {"(code Not Contains x, y)", {"code|Not Contains|x| y|"}},
        {"(d Between 1,5)", {"d|Between|1|5|"}},
        {"(remarks Is Empty)", {"remarks|Is Empty|||"}},
        {"(remarks is empty)", {"||||"}},
        {"(a Equal to 1) And (b Equal to 2) And (c Equal to 3)",
         {"a|Equal to|1||And", "b|Equal to|2||And", "c|Equal to|3||"}},
        {"(a Equal to 1) Or ", {"a|Equal to|1||Or", "||||"}},
    };
    for (const auto& [text, clauses] : cases) EXPECT_EQ(Clauses(text), clauses) << text;
    // An empty text adds no clause at all, unlike a joining word at the end of a text, which opens
    // one more clause with all parts empty.
    EXPECT_TRUE(Clauses("").empty());
}

}  // namespace
