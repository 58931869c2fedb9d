#pragma once
// A workflow test bed on a real server: one scratch schema (PostgreSQL) or database (MariaDB) from the
// baseline inventory, users with dated role assignments and a branch user field, a delegation, the form
// "inv" whose history table and workflow columns the workflow definitions make, workflows stored and
// attached to it, and runtimes acting as a chosen user. Readers of the workflow columns, the tasks and the
// history rows check the state after each step.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/TestServers.h"
#include "transactions/uWorkFlow.h"
#include "transactions/uWorkFlowRuntime.h"

namespace wftest {

// The workflow columns of one record.
struct Columns {
    std::string wkid;
    int app_level = 0, app_desc = 0, app_slevel = 0;
    std::string wfroles;
    bool operator==(const Columns&) const = default;
};

// One Qotasks row, as the tests compare it.
struct Task {
    std::string fromwhom, towhom;
    int status = 0, app_level = 0;
    std::string branch;
    bool operator==(const Task&) const = default;
};

// One history row, in the order written.
struct History {
    int app_level = 0, app_desc = 0;
    std::string updusername, comments;
    bool operator==(const History&) const = default;
};

std::string ToText(const Columns& c);
std::string ToText(const std::vector<Task>& t);
std::string ToText(const std::vector<History>& h);

// A role assignment; the dates are day offsets from today, absent when open-ended.
struct Role {
    std::string role;
    std::optional<int> start, end;
};

// The three-level workflow of the standard fixture: level 1 optional (role A), level 2 mandatory (roles
// B and C), level 3 optional with identification by the branch user field (role D).
std::string ThreeLevelProps();
// Four optional levels, roles A, B, C and D.
std::string FourLevelProps();

class WorkflowFixture {
public:
    // With `standard`, the users, roles, delegation and workflow WK1 attached to "inv" are made: eve (no
    // role), ann (A), old (A, ended yesterday), bob (B), cat (C), fut (C, starts tomorrow), dan (D, branch
    // B1), dora (D, branch B2), bc (B and C), del (no role; ann delegates to del).
    WorkflowFixture(const testsupport::ServerSettings& s, const std::string& kind, bool standard = true);
    ~WorkflowFixture();

    const std::string kind;
    dbmtest::TestDb db;
    // Declared before the session, whose teardown still writes trace lines into it.
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> parser;

    // ---- building
    void Exec(const std::string& sql);
    void AddUser(const std::string& name, const std::vector<Role>& roles, const std::string& branch = "",
                 const std::string& reportingto = "", const std::string& email = "");
    void RemoveRoles(const std::string& role);
    // A delegation from `from` to `to`; dates as day offsets, absent when open-ended.
    void Delegate(const std::string& from, const std::string& to, std::optional<int> start = {},
                  std::optional<int> end = {});
    void StoreWorkflow(const std::string& name, const std::string& caption, const std::string& props);
    void Attach(const std::string& wkid, const std::string& transid, const std::string& condition = "",
                const std::string& cancel = "", const std::string& edit = "",
                const std::string& reapproval = "");
    // A date-time literal of the server `days` from today.
    std::string DayLiteral(int days) const;

    // ---- acting
    // A runtime acting as `user` (the session's user name and roles are set first), bound to "inv".
    std::unique_ptr<TWorkflowRuntime> Runtime(const std::string& user);
    // A new record of "inv" with its field values registered in the parser.
    double NewRecord(const std::string& branch = "B1", double amount = 10);
    // Registers the record's field values (branch, amount) in the parser.
    void RecordVars(double id);
    // The save-time workflow step of the controller in one database transaction.
    bool Save(TWorkflowRuntime& wf, double id);

    // ---- reading
    Columns Row(double id);
    std::vector<Task> Tasks(double id);  // ordered by towhom, then status
    std::vector<History> Histories(double id);
    // The history times as seconds since the first row, in the order written.
    std::vector<long> HistorySeconds(double id);

private:
    std::string RolesOf(const std::string& user);
    int nextId_ = 100;
};

}  // namespace wftest
