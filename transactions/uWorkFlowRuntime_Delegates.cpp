// Delegations in role resolution: who delegated to whom today, the roles a delegate holds for his
// delegators, and the delegated tasks of a record.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Shared by the two role queries below. A row without a start date or without an end date is open
// on that side, and both bounds are inclusive. Each statement built with it has to bind :sdt
// before it opens, which the BindServerDate calls do.
const char* const kRoleInForce =
    "((startdate is not null and :sdt >= startdate) or (startdate is null))"
    " and ((enddate is not null and :sdt <= enddate) or (enddate is null))";

}  // namespace

// Follows delegations through any number of steps, not just the direct ones. With A delegating to
// B and B to C, asking for C with "touser" first finds B, then walks B and finds A, so the answer
// is "B,A". No delegation gives an empty string.
std::string TWorkflowRuntime::GetDelegatedUsers(const std::string& User, const std::string& Direction) {
    const bool toUser = SameText(Direction, "touser");
    const std::string answer = toUser ? "fromuser" : "touser";
    const std::string asked = toUser ? "touser" : "fromuser";  // Direction, as a known column name
    std::vector<std::string> walk{User}, found;
    // The loop runs by index because walk grows inside it; an iterator or a range-for would be
    // invalidated by the push_back.
    for (size_t i = 0; i < walk.size(); ++i) {
        dWork->close();
        dWork->SetSqlText("select " + answer + " from QoDelegateUsers where (" + asked + " = " +
                          Quoted(walk[i]) + ") and " +
                          "((fromdate is not null and :sdt >= fromdate) or (fromdate is null))" +
                          " and ((todate is not null and :sdt <= todate) or (todate is null))");
        BindServerDate(*dWork, "sdt");
        dWork->open();
        for (dWork->first(); !dWork->eof(); dWork->next()) {
            const std::string v = dWork->fieldbyname(answer).AsString();
            // Every row is reported, also for a name already met. A name reached on two paths is
            // therefore listed twice, and a circle of delegations lists the starting user as well.
            found.push_back(v);
            bool known = false;
            // walk doubles as the list of visited users, compared without regard to case. Without
            // this test two users who delegate to each other would keep the loop running forever.
            for (const std::string& w : walk) known = known || SameText(w, v);
            if (!known) walk.push_back(v);
        }
    }
    dWork->close();
    std::string result;
    for (const std::string& v : found) result += (result.empty() ? "" : ",") + v;
    return result;
}

// Tests the user's own groups first and then those of the delegators. The second part leaves
// results behind in fields: DelegatedUsers is named in the history comments, and DelegatedRoles
// steers RemoveActedRoles.
bool TWorkflowRuntime::IsUserInLevelRoles() {
    if (WRoles.empty()) return false;
    TGeneralFunctions& g = G();
    for (int i = 1;; ++i) {
        const std::string r = g.GetNthString(WRoles, i);
        if (r.empty()) break;
        // One matching role of the user's own is enough, so no delegation query is run in that
        // case.
        if (TWorkflowRuntime::InCommaList(r, FUsergroup)) return true;
    }
    DelegatedUsers = GetDelegatedUsers(FUsername, "ToUser");
    std::string roles;
    for (int i = 1;; ++i) {
        const std::string d = g.GetNthString(DelegatedUsers, i);
        if (Trim(d).empty()) break;
        Work1->close();
        Work1->SetSqlText("select usergroup from qouserlevelgroups where username = " + Quoted(d) + " and " +
                          kRoleInForce);
        BindServerDate(*Work1, "sdt");
        Work1->open();
        for (Work1->first(); !Work1->eof(); Work1->next())
            roles += Work1->fieldbyname("usergroup").AsString() + ",";
        Work1->close();
        DelegatedRoles = roles;
    }
    for (int i = 1;; ++i) {
        const std::string r = g.GetNthString(WRoles, i);
        if (r.empty()) break;
        if (TWorkflowRuntime::InCommaList(r, roles)) return true;
    }
    return false;
}

// Splits WRoles by what the acting user can cover. With WRoles "A,B,C" and "B" held, WRoles
// becomes "A,C" and RemovedRoles gains "B". RecordAutoForward relies on this change of WRoles and
// restores the list afterwards.
void TWorkflowRuntime::RemoveActedRoles() {
    // Roles held for delegators replace the user's own groups here; the two lists are not merged.
    const std::string held = DelegatedRoles.empty() ? FUsergroup : DelegatedRoles;
    TGeneralFunctions& g = G();
    std::string rest;
    for (int i = 1;; ++i) {
        const std::string r = g.GetNthString(WRoles, i);
        if (r.empty()) break;
        if (TWorkflowRuntime::InCommaList(r, held)) {
            RemovedRoles += "," + r;
            // The append above puts a comma in front even for the first role, so a leading one is
            // cut off here.
            if (!RemovedRoles.empty() && RemovedRoles[0] == ',') RemovedRoles.erase(0, 1);
        } else {
            rest += (rest.empty() ? "" : ",") + r;
        }
    }
    WRoles = rest;
}

// Looks for a level the user may serve through a delegator's role, and returns 0 when there is
// none. The delegators come from GetDelegatedUsers, so indirect ones count too.
int TWorkflowRuntime::GetDelegatedLevel(int startLevel, const std::string& levelRoles,
                                        const std::string& wkid, bool keepRoles,
                                        const std::string& userRoles) {
    (void)userRoles;
    int result = 0;
    const std::string delegators = GetDelegatedUsers(FUsername, "ToUser");
    TGeneralFunctions& g = G();
    for (int i = 1;; ++i) {
        const std::string d = g.GetNthString(delegators, i);
        if (d.empty()) break;
        // The rows are read first: FindUserLevel below reaches for the same work dataset.
        Work2->close();
        Work2->SetSqlText("select usergroup from qouserlevelgroups where username = " + Quoted(d) + " and " +
                          kRoleInForce);
        BindServerDate(*Work2, "sdt");
        Work2->open();
        std::vector<std::string> roles;
        for (Work2->first(); !Work2->eof(); Work2->next())
            roles.push_back(Work2->fieldbyname("usergroup").AsString());
        Work2->close();
        for (const std::string& role : roles) {
            const int level = FindUserLevel(startLevel, levelRoles, wkid, keepRoles, role);
            // The first role that beats the best level so far ends the turn of its delegator, and
            // a later delegator has to beat that level in turn. ProcessForDelegatedUser makes
            // WriteActionHistory name the delegators on an optional level.
            if (level > 0 && level > result) {
                result = level;
                ProcessForDelegatedUser = true;
                break;
            }
        }
    }
    Work2->close();
    return result;
}

// Edits Users in place for a delegate who has acted. On an optional level one delegator found in
// the list settles the level and empties it. On a mandatory level just that name goes: from X and
// Y, with X as the delegator, Y is still to act.
void TWorkflowRuntime::ApplyDelegatorApproval(TStringList& Users, bool Mandatory) {
    ApprovedByDelegatedUser = false;
    TStringList roles;
    roles.SetCommaText(WRoles);
    std::unique_ptr<TXDS> q = NewXDS();
    // This selects direct delegators only, whereas GetDelegatedUsers also follows chains.
    q->SetSqlText(
        "Select username,usergroup from QOUSERLEVELGROUPS WHERE username in (select fromuser from "
        "QoDelegateUsers where touser = " +
        Quoted(FUsername) + " and ((fromdate is not null and :sdt >= fromdate) or (fromdate is null)) " +
        " and ((todate is not null and :sdt <= todate) or (todate is null)))");
    BindServerDate(*q, "sdt");
    q->open();
    for (q->first(); !q->eof(); q->next()) {
        const std::string user = q->fieldbyname("username").AsString();
        const int at = Users.IndexOf(user);
        if (at >= 0) {
            ApprovedByDelegatedUser = true;
            if (Mandatory) {
                Users.Delete(at);
            } else {
                Users.Clear();
                break;
            }
        }
        // Kept outside the name test because a delegator with two groups comes as two rows. The
        // first row removes the name from Users, so the second no longer finds it, yet its role
        // has to be struck from WRoles too.
        if (Mandatory) {
            const int r = roles.IndexOf(q->fieldbyname("usergroup").AsString());
            if (r >= 0) roles.Delete(r);
        }
    }
    if (Mandatory) WRoles = roles.CommaText();
}

// Falls back to DelUser itself when no delegated task is recorded, so the caller gets a name to
// work with either way.
std::string TWorkflowRuntime::GetTaskDelegator(const std::string& DelUser, const std::string& RecId) {
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText(
        "select FromUser from QoDelegatedTasks where del_user = :dUser and recordid = :Recid and sname = "
        ":tid");
    q->AssignParam(0, DelUser, "c");
    q->AssignParam(1, RecIdSql(RecId), "n");
    q->AssignParam(2, Ftransid, "c");
    q->open();
    return q->isempty() ? DelUser : q->fieldbyname("FromUser").AsString();
}

// The opposite direction of GetTaskDelegator: delegators in Users are overwritten by the users who
// hold their tasks, each at the same position, so the length and order of the list stay as they
// are.
void TWorkflowRuntime::ReplaceDelegators(TStringList& Users, const std::string& RecId) {
    std::string list;
    for (int i = 0; i < Users.Count(); ++i) list += Concat(list.empty() ? "" : ",", Quoted(Users[i]));
    // An IN list without any item is not valid SQL, so an empty Users list still gets one quoted
    // item.
    if (list.empty()) list = "''";
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText("select del_user, fromuser from QoDelegatedTasks where FromUser in (" + list +
                  ") and recordid = :Recid and sname = :tid");
    q->AssignParam(0, RecIdSql(RecId), "n");
    q->AssignParam(1, Ftransid, "c");
    q->open();
    for (q->first(); !q->eof(); q->next()) {
        const int at = Users.IndexOf(q->fieldbyname("fromuser").AsString());
        if (at >= 0) Users.SetStrings(at, q->fieldbyname("del_user").AsString());
    }
}
