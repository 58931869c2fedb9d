/*
 * Builds a small approval-workflow world in a test database and lets tests drive the workflow
 * runtime against it, then reads the outcome back as plain structs. Setup and read-back statements
 * go through db.admin(), while the code under test works through session.dbm, its provider and one
 * shared parser. A test usually stores and attaches a workflow, inserts a record, takes a runtime
 * for a user and saves. The acting user and the parser variables are shared state, so the latest
 * call that sets them wins. The ToText overloads flatten results into single strings for
 * comparison.
 */
#include "tests/transactions/WorkflowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

namespace wftest {

using platform::QuotedStr;

// The three levels differ on purpose: level 1 has a time limit and is not mandatory, level 2 names
// two roles in one attribute, and level 3 is tied to the branch. The role letters must match those
// given to the users in the constructor.
std::string ThreeLevelProps() {
    return "<root maxlevel=\"3\">"
           "<Level1 role=\"A\"><actions approve=\"y\" reject=\"y\" review=\"n\" return=\"y\"/><days>1</days>"
           "<hrs>2</hrs><action>Approve</action><mndtry>n</mndtry></Level1>"
           "<Level2 role=\"B,C\"><actions approve=\"y\" reject=\"y\" review=\"n\" "
           "return=\"y\"/><mndtry>y</mndtry>"
           "</Level2>"
           "<Level3 role=\"D\"><actions approve=\"y\" reject=\"y\" review=\"n\" return=\"y\"/>"
           "<identification>branch</identification></Level3>"
           "</root>";
}

// Each pass writes one level, so i = 0 gives Level1 with role A and i = 3 gives Level4 with role
// D. Unlike the three-level definition, review is "y" throughout. The role array, the loop bound
// and maxlevel have to change together.
std::string FourLevelProps() {
    std::string xml = "<root maxlevel=\"4\">";
    const char* roles[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        xml += "<Level" + std::to_string(i + 1) + " role=\"" + roles[i] +
               "\"><actions approve=\"y\" reject=\"y\" review=\"y\" return=\"y\"/></Level" +
               std::to_string(i + 1) + ">";
    return xml + "</root>";
}

std::string ToText(const Columns& c) {
    return c.wkid + "|" + std::to_string(c.app_level) + "|" + std::to_string(c.app_desc) + "|" +
           std::to_string(c.app_slevel) + "|" + c.wfroles;
}

// One task reads like "ann>bob s0 L1 B1; ", and the branch with its leading space is left out when
// empty. The separator also follows the last entry, so expected strings must end with it; no tasks
// gives an empty string.
std::string ToText(const std::vector<Task>& t) {
    std::string out;
    for (const Task& k : t)
        out += k.fromwhom + ">" + k.towhom + " s" + std::to_string(k.status) + " L" +
               std::to_string(k.app_level) + (k.branch.empty() ? "" : " " + k.branch) + "; ";
    return out;
}

std::string ToText(const std::vector<History>& h) {
    std::string out;
    for (const History& r : h)
        out += std::to_string(r.app_level) + "/" + std::to_string(r.app_desc) + " " + r.updusername + " '" +
               r.comments + "'; ";
    return out;
}

WorkflowFixture::WorkflowFixture(const testsupport::ServerSettings& s, const std::string& kind_,
                                 bool standard)
    : kind(kind_), db(s, kind_), session(db, kind_, s.password) {
    TGeneralFunctions& g = *session.dbm->gf;
    g.StartPath = (session.dir / "app") + "\\";
    g.AppName = "app1";
    g.connectionname = "app1";
    g.username = "admin";
    g.DoDebug->Qop_logfname = session.dir / "error.log";
    // The callback captures this, so it is valid only while the fixture lives. Messages are always
    // collected in trace, and are echoed to stderr as well when the environment variable is set.
    g.DoDebug->Msg = [this](const std::string& t) {
        trace.push_back(t);
        if (std::getenv("QO_WORKFLOW_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
    };
    // The provider holds on to the session's dbm and the parser is built on the provider, so they
    // are created in this order.
    provider = std::make_unique<TQoProvider>(session.dbm.get());
    parser = std::make_unique<TSorvoEVAL>(provider.get());
    // The form: its primary table, its caption, and the history table and workflow columns the workflow
    // definitions make for it.
    Exec(
        "create table inv (invid numeric(16) not null primary key, branch varchar(20), amount "
        "numeric(12,2))");
    Exec("insert into tstructs (name, caption, blobno) values ('inv', 'Invoice', 1)");
    TWorkflow def(provider.get());
    // EXPECT_TRUE records a failure but does not stop the constructor, so the steps below still
    // run if the tables were not made.
    EXPECT_TRUE(def.createWorkTables("", "invWorkflow", "inv"));
    // The three lists run in parallel: index 0 in each together describes branch as type c, size
    // 20, matching the varchar(20) column of inv.
    platform::TStringList names, types, sizes;
    names.Add("branch");
    types.Add("c");
    sizes.Add("20");
    def.AddUserFields(names, types, sizes);
    // Without the standard set the form exists, but there are no users, workflow or attachment;
    // the test must add its own.
    if (!standard) return;
    // Dates are day offsets from today, and {} leaves that end open. So "old" held A until
    // yesterday, "fut" gets C only tomorrow, and "bob" has had B for ten days with no end. "dan"
    // and "dora" share role D but sit in different branches.
    AddUser("eve", {});
    AddUser("ann", {{"A", {}, {}}});
    AddUser("old", {{"A", -30, -1}});
    AddUser("bob", {{"B", -10, {}}});
    AddUser("cat", {{"C", {}, 30}});
    AddUser("fut", {{"C", 1, {}}});
    AddUser("dan", {{"D", {}, {}}}, "B1");
    AddUser("dora", {{"D", {}, {}}}, "B2");
    AddUser("bc", {{"B", {}, {}}, {"C", {}, {}}});
    AddUser("del", {});
    Delegate("ann", "del", -1, 10);
    StoreWorkflow("WK1", "Invoice approval", ThreeLevelProps());
    Attach("WK1", "inv");
}

WorkflowFixture::~WorkflowFixture() {
    // Ends a transaction that a test left open; this body runs before the members, including
    // session, are destroyed.
    if (session.dbm->InTransaction()) session.dbm->RollBack("app1");
}

void WorkflowFixture::Exec(const std::string& sql) {
    db.admin().ExecuteDirect(sql);
}

// The date is computed by the server, so offsets follow its calendar day and not the test
// machine's. For -1, postgre gets "(current_date + -1)" and other kinds get "date_add(curdate(),
// interval -1 day)".
std::string WorkflowFixture::DayLiteral(int days) const {
    if (kind == "postgre") return "(current_date + " + std::to_string(days) + ")";
    return "date_add(curdate(), interval " + std::to_string(days) + " day)";
}

// The user row carries only the first role, or an empty group when there are none, while
// qouserlevelgroups gets one row per role with its dates.
void WorkflowFixture::AddUser(const std::string& name, const std::vector<Role>& roles,
                              const std::string& branch, const std::string& reportingto,
                              const std::string& email) {
    Exec("insert into qousers (username, password, usergroup, actflag, email, reportingto, branch) values (" +
         QuotedStr(name) + ", 'x', " + QuotedStr(roles.empty() ? "" : roles[0].role) + ", 't', " +
         QuotedStr(email) + ", " + QuotedStr(reportingto) + ", " + QuotedStr(branch) + ")");
    for (const Role& r : roles)
        Exec("insert into qouserlevelgroups (username, usergroup, startdate, enddate) values (" +
             QuotedStr(name) + ", " + QuotedStr(r.role) + ", " + (r.start ? DayLiteral(*r.start) : "null") +
             ", " + (r.end ? DayLiteral(*r.end) : "null") + ")");
}

// Takes the role from every user at once, but leaves the usergroup stored in qousers as it was.
void WorkflowFixture::RemoveRoles(const std::string& role) {
    Exec("delete from qouserlevelgroups where usergroup = " + QuotedStr(role));
}

void WorkflowFixture::Delegate(const std::string& from, const std::string& to, std::optional<int> start,
                               std::optional<int> end) {
    Exec("insert into qodelegateusers (fromuser, touser, fromdate, todate) values (" + QuotedStr(from) +
         ", " + QuotedStr(to) + ", " + (start ? DayLiteral(*start) : "null") + ", " +
         (end ? DayLiteral(*end) : "null") + ")");
}

void WorkflowFixture::StoreWorkflow(const std::string& name, const std::string& caption,
                                    const std::string& props) {
    // Static, so numbering runs on across all fixtures in the process and does not restart at 1
    // for a new one.
    static int wno = 1;
    Exec("insert into qoworkflow (name, caption, wno, props, blobno, appemail) values (" + QuotedStr(name) +
         ", " + QuotedStr(caption) + ", " + std::to_string(wno++) + ", " + QuotedStr(props) + ", 1, 'f')");
}

void WorkflowFixture::Attach(const std::string& wkid, const std::string& transid,
                             const std::string& condition, const std::string& cancel, const std::string& edit,
                             const std::string& reapproval) {
    Exec(
        "insert into qoattachworkflow (wkid, transid, wf_condition, blobno, wf_cancel, wf_edit, "
        "wf_reapproval) "
        "values (" +
        QuotedStr(wkid) + ", " + QuotedStr(transid) + ", " + QuotedStr(condition) + ", 1, " +
        QuotedStr(cancel) + ", " + QuotedStr(edit) + ", " + QuotedStr(reapproval) + ")");
}

// Dates are ignored here: "old" still yields "A" although that role has ended. "bc" yields "B,C",
// and a user without roles yields an empty string.
std::string WorkflowFixture::RolesOf(const std::string& user) {
    auto r =
        db.admin().QueryDirect("select usergroup from qouserlevelgroups where username = " + QuotedStr(user) +
                               " order by usergroup");
    std::string out;
    for (int64_t i = 0; i < r->RowCount(); ++i)
        out += platform::Concat(out.empty() ? "" : ",", std::string(r->Value(i, 0)));
    return out;
}

// Sets the acting user on the session's shared gf, so a later call for another user changes it
// there too. The returned runtime points at the fixture's provider and parser and must not outlive
// the fixture.
std::unique_ptr<TWorkflowRuntime> WorkflowFixture::Runtime(const std::string& user) {
    TGeneralFunctions& g = *session.dbm->gf;
    g.username = user;
    g.usergroup = RolesOf(user);
    auto wf = std::make_unique<TWorkflowRuntime>(provider.get());
    wf->Parser = parser.get();
    wf->SetTransid("inv");
    return wf;
}

double WorkflowFixture::NewRecord(const std::string& branch, double amount) {
    const int id = nextId_++;
    Exec("insert into inv (invid, branch, amount) values (" + std::to_string(id) + ", " + QuotedStr(branch) +
         ", " + platform::FloatToStr(amount) + ")");
    RecordVars(id);
    return id;
}

void WorkflowFixture::RecordVars(double id) {
    auto r =
        db.admin().QueryDirect("select branch, amount from inv where invid = " + platform::FloatToStr(id));
    // A missing record leaves the variables of the previously registered one in place.
    if (r->RowCount() == 0) return;
    parser->RegisterVar("branch", 'c', std::string(r->Value(0, 0)));
    parser->RegisterVar("amount", 'n', std::string(r->Value(0, 1)));
}

bool WorkflowFixture::Save(TWorkflowRuntime& wf, double id) {
    TDBManager& dbm = *session.dbm;
    // Registers the variables again from the table, because another record may have been
    // registered since, or this row changed.
    RecordVars(id);
    wf.Parser = parser.get();
    dbm.StartTransaction("app1");
    bool result = false;
    try {
        // A false result is still committed; only an exception, including one from Commit, leads
        // to the rollback, and it is rethrown so the test sees it.
        result = wf.UpdatePrimaryTable("inv", "inv", platform::FloatToStr(id));
        dbm.Commit("app1");
    } catch (...) {
        dbm.RollBack("app1");
        throw;
    }
    return result;
}

Columns WorkflowFixture::Row(double id) {
    auto r = db.admin().QueryDirect(
        "select wkid, app_level, app_desc, app_slevel, wfroles from inv where invid = " +
        platform::FloatToStr(id));
    Columns c;
    // An unknown id gives a default Columns rather than a failure.
    if (r->RowCount() == 0) return c;
    auto num = [&](int col) {
        // Text that is not a number becomes 0 here, so it cannot be told from a stored 0; Tasks
        // and ReadHistory use -9 to keep the two apart.
        return platform::StrToIntDef(platform::Trim(std::string(r->Value(0, col))), 0);
    };
    c.wkid = std::string(r->Value(0, 0));
    c.app_level = num(1);
    c.app_desc = num(2);
    c.app_slevel = num(3);
    c.wfroles = std::string(r->Value(0, 4));
    return c;
}

std::vector<Task> WorkflowFixture::Tasks(double id) {
    auto r = db.admin().QueryDirect(
        "select fromwhom, towhom, status, app_level, branch from qotasks where sname = "
        "'inv' and recordid = " +
        platform::FloatToStr(id) + " order by towhom, status");
    std::vector<Task> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        Task t;
        t.fromwhom = std::string(r->Value(i, 0));
        t.towhom = std::string(r->Value(i, 1));
        t.status = platform::StrToIntDef(platform::Trim(std::string(r->Value(i, 2))), -9);
        t.app_level = platform::StrToIntDef(platform::Trim(std::string(r->Value(i, 3))), -9);
        t.branch = std::string(r->Value(i, 4));
        out.push_back(t);
    }
    return out;
}

namespace {

// The time of a history row's app_datetime text, as the writer formats it for the kind.
long long HistoryTime(const std::string& kind, const std::string& text) {
    // Postgre text is day first: "05/03/2024 10:20:30" gives day 5, month 3, and 37230 seconds on
    // top of the whole days. Fields sscanf does not reach stay 0, so a date without a time counts
    // as midnight.
    int d = 0, m = 0, y = 0, hh = 0, mm = 0, ss = 0;
    if (kind == "postgre")
        std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &d, &m, &y, &hh, &mm, &ss);
    else
        std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss);
    const double day = platform::EncodeDate(y, m, d);
    return static_cast<long long>(day) * 86400 + hh * 3600 + mm * 60 + ss;
}

struct HistoryRow {
    long long at;
    History h;
};

std::vector<HistoryRow> ReadHistory(db::IDbConnection& c, const std::string& kind, double id) {
    auto r = c.QueryDirect(
        "select app_level, app_desc, updusername, comments, app_datetime from invworkflow where "
        "recordid = " +
        platform::FloatToStr(id));
    std::vector<HistoryRow> rows;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        HistoryRow row;
        row.h.app_level = platform::StrToIntDef(platform::Trim(std::string(r->Value(i, 0))), -9);
        row.h.app_desc = platform::StrToIntDef(platform::Trim(std::string(r->Value(i, 1))), -9);
        row.h.updusername = std::string(r->Value(i, 2));
        row.h.comments = std::string(r->Value(i, 3));
        row.at = HistoryTime(kind, std::string(r->Value(i, 4)));
        rows.push_back(row);
    }
    // Sorting is done on the parsed time because day-first text does not sort by date:
    // "05/03/2024" would come before "20/01/2024". Rows written within the same second keep the
    // order the query returned them in.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HistoryRow& a, const HistoryRow& b) { return a.at < b.at; });
    return rows;
}

}  // namespace

std::vector<History> WorkflowFixture::Histories(double id) {
    std::vector<History> out;
    for (const HistoryRow& r : ReadHistory(db.admin(), kind, id)) out.push_back(r.h);
    return out;
}

// Gives offsets from the earliest row, so tests need no absolute times: rows at 100, 100 and 160
// seconds give 0, 0 and 60. front() is read only inside the loop, so a record without history
// simply gives an empty list.
std::vector<long> WorkflowFixture::HistorySeconds(double id) {
    std::vector<long> out;
    const std::vector<HistoryRow> rows = ReadHistory(db.admin(), kind, id);
    for (const HistoryRow& r : rows) out.push_back(static_cast<long>(r.at - rows.front().at));
    return out;
}

}  // namespace wftest
