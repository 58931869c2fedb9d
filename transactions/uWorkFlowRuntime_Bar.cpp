// The approval bar of a loaded record: its status text, the actions the user may take on the pending
// level, the level numbers and whether the record may still be edited.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Whether some comma item of roles occurs in the comma list groups.
bool AnyRoleIn(const std::string& roles, const std::string& groups) {
    // The commas at both ends make the search match whole items, so "HR" is not found in "HRM".
    // Items are compared as written, with case and blanks.
    const std::string within = "," + groups + ",";
    size_t start = 0;
    while (start <= roles.size()) {
        const size_t comma = roles.find(',', start);
        const std::string r =
            roles.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are skipped; otherwise two empty lists would match, since ",," contains
        // ",,".
        if (!r.empty() && within.find("," + r + ",") != std::string::npos) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

// The comma item at position n (0-based) of list, "" past its end.
std::string CommaItem(const std::string& list, int n) {
    // An empty item inside the list reads the same as its end, and CheckUserCanAct stops its walk
    // at the first empty one.
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t comma = list.find(',', start);
        if (comma == std::string::npos) return "";
        start = comma + 1;
    }
    const size_t comma = list.find(',', start);
    return list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

// The level element the user acts on: the next level, or the current one while its roles are pending.
TXMLNode PendingLevel(const TXMLDocument& doc, int level, const std::string& pendingRoles,
                      std::string& roles) {
    // The roles argument is left untouched when the document has no root, or when nothing is
    // pending and the next level does not exist.
    const TXMLNode root = doc.DocumentElement();
    if (root.IsNull()) return TXMLNode();
    TXMLNode node = root.FindNode("Level" + IntToStr(level + 1));
    // No pending roles means the stored level is finished: at level 2 the user acts on Level3,
    // with the roles written there.
    if (pendingRoles.empty()) {
        if (!node.IsNull()) roles = node.Attribute("role");
        return node;
    }
    // The next level is kept only if it contains all the pending roles. At level 2 with "B"
    // pending and Level3 requiring "C", the element is Level2. At level 0 the first level stands
    // even if its roles differ, because there is no earlier level to act on.
    if (node.IsNull() || (!TWorkflowRuntime::AllRolesIn(pendingRoles, node.Attribute("role")) && level > 0))
        node = root.FindNode("Level" + IntToStr(level));
    roles = pendingRoles;
    return node;
}

// Appends to the list without emptying it, so callers clear it first. Only an attribute of exactly
// "y" counts.
void AddLevelActions(const TXMLNode& node, TStringList& actions) {
    const TXMLNode a = node.FindNode("actions");
    if (a.IsNull()) return;
    for (const char* word : {"approve", "reject", "review", "return"})
        if (a.HasAttribute(word) && a.Attribute(word) == "y") actions.Add(word);
}

}  // namespace

// Returns false when the record has no workflow to show, and true when the status text, actions
// and edit flag are meant to be used. Later steps rely on fields set by earlier ones: the row
// values first, then the props, then the delegation state, then the user's level.
bool TWorkflowRuntime::EnableToolbar(const std::string& transid, const std::string& recordid,
                                     const std::string& ptabname) {
    // Editing starts as allowed, so a record outside any workflow stays editable through the early
    // returns.
    EnabledTrans = true;
    // The variables are registered before the Active test, so formulas that use them find a value
    // even where no workflow runs.
    if (Parser) {
        Parser->RegisterVar("WF_Applevel", 'n', "0");
        Parser->RegisterVar("WF_Maxlevel", 'n', "0");
        Parser->RegisterVar("WF_Status", 'c', "");
    }
    if (!Active) return false;
    Wtransid = transid;
    Wrecordid = recordid;
    WorkQry->close();
    SetStatement(*WorkQry,
                 "select * from " + Schema + ptabname + " where " + ptabname + "id =" + Quoted(recordid));
    WorkQry->open();
    if (!WorkQry->findfield("wkid") || WorkQry->isempty()) {
        WorkQry->close();
        return false;
    }
    WorkQry->first();
    StAppLevel = 0;
    const std::string wkid = WorkQry->fieldbyname("wkid").AsString();
    // A row with an empty wkid is under no workflow. Level -1 marks this, and CanEditRecord allows
    // editing for any level below 0.
    if (wkid.empty()) {
        Wapplevel = -1;
        WorkQry->close();
        return false;
    }
    Wapplevel = WorkQry->fieldbyname("app_level").AsInteger();
    WappInt = WorkQry->fieldbyname("app_desc").AsInteger();
    WAppDesc = G().GetWFString(WappInt);
    RegisterLevelVars();
    StAppLevel = WorkQry->fieldbyname("app_slevel").AsInteger();
    WRoles = WorkQry->fieldbyname("wfroles").AsString();
    const std::string rowRoles = WRoles;
    WorkQry->close();
    // The props are read again when the record runs under another workflow, or were never read.
    if (wkid != Wwkid || !wfXML) {
        if (!LoadWorkflowProps(wkid)) return false;
        // Set only after the props have loaded. A failed load therefore never makes the new id
        // look as if wfXML belonged to it.
        Wwkid = wkid;
    }
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser) Parser->RegisterVar("WF_MaxLevel", 'n', IntToStr(maxlevel));
    // A rejected record is closed to editing, and no user level or actions are worked out for it.
    if (WappInt == wfRejected) {
        StrStatus = GetStatus(transid, recordid);
        EnabledTrans = false;
        return true;
    }
    CheckOptionsAfterApproval(transid, wkid);
    // Must come before FindUserLevel, since it fills DlgFromUserGroup, the groups of the user who
    // handed the task over.
    DelegatedTask = IsDelegatedTask(transid, StrToFloat(RecIdSql(recordid), FixedFormatSettings()));
    EnblAppLevel =
        FindUserLevel(Wapplevel, rowRoles, wkid, true, DelegatedTask ? DlgFromUserGroup : FUsergroup);
    bool beforeStart = Wapplevel < StAppLevel;
    if (WappInt == wfReturn) beforeStart = beforeStart && Wapplevel + 1 != StAppLevel;
    StrStatus = GetStatus(transid, recordid);
    if (DelegatedTask) {
        // The groups of the user who handed the task over match no level, so the record is shown
        // locked.
        if (EnblAppLevel == 0) {
            EnabledTrans = false;
            return true;
        }
        SetDefaultActions();
    } else {
        // Below the start level with no roles pending, no approver is due yet, so the method ends
        // without checking for actions.
        if (beforeStart && rowRoles.empty() && WappInt != wfReturn) return true;
        CheckUserCanAct(*wfXML);
    }
    // With at most one action the edit flag is decided here; with more it stays as it is. Below
    // the start level AllowEdit alone decides. From the start level on, CanEditRecord is asked
    // only when AllowEdit is off.
    if (WActList.Count() <= 1) {
        if (EnblAppLevel < StAppLevel)
            EnabledTrans = AllowEdit;
        else if (AllowEdit)
            EnabledTrans = true;
        else
            EnabledTrans = CanEditRecord(transid, recordid);
    }
    // Around a mandatory start level, users who belong to that level get no actions, unless they
    // stand in for others and DelegatedUsers is filled. For example, StAppLevel 2 is covered with
    // Wapplevel 1 or 2.
    if (StAppLevel > 0 && bMndtry && (Wapplevel + 1 == StAppLevel || Wapplevel == StAppLevel)) {
        if (WRoles.empty()) {
            WActList.Clear();
        } else {
            slUser.Clear();
            GetStartLevelUsers(transid, recordid, slUser);
            if (slUser.IndexOf(FUsername) >= 0 && DelegatedUsers.empty()) WActList.Clear();
        }
    } else if (Wapplevel + 1 == StAppLevel) {
        slUser.Clear();
        GetStartLevelUsers(transid, recordid, slUser);
        if (slUser.IndexOf(FUsername) < 0) {
            const int i = WActList.IndexOf("Return");
            if (i >= 0) WActList.Delete(i);
        } else if (DelegatedUsers.empty()) {
            WActList.Clear();
        }
    }
    return true;
}

// Decides whether the user, or someone he stands in for, holds a role of the pending level and has
// an open task. Wapplevel, WRoles, Wtransid and Wrecordid must be set before the call. On success
// WActList holds the level's actions; on failure it is empty.
bool TWorkflowRuntime::CheckUserCanAct(const TXMLDocument& PropsXML) {
    DelegatedUsers = GetDelegatedUsers(FUsername, "ToUser");
    WActList.Clear();
    std::string roles;
    const TXMLNode node = PendingLevel(PropsXML, Wapplevel, WRoles, roles);
    if (node.IsNull()) return false;
    const std::string levelRole = node.Attribute("role");
    std::string groups = FUsergroup, holder = FUsername;
    bool matched = AnyRoleIn(roles, groups);
    // The user's own groups are tried first, then each delegator in turn until one matches. The
    // loop does not run at all if the user matches by himself.
    for (int d = 0; !matched; ++d) {
        const std::string delegator = Trim(CommaItem(DelegatedUsers, d));
        if (delegator.empty()) break;
        Work1->close();
        // Group assignments count only while in force on the server date; an empty start or end
        // date leaves that side open.
        SetStatement(*Work1, "select usergroup from qouserlevelgroups where username = " + Quoted(delegator) +
                                 " and " +
                                 "((startdate is not null and :sdt >= startdate) or (startdate is null))" +
                                 " and ((enddate is not null and :sdt <= enddate) or (enddate is null))");
        BindServerDate(*Work1, "sdt");
        Work1->open();
        // Emptied for each delegator, so roles of different people are never added together to
        // make a match.
        groups.clear();
        for (Work1->first(); !Work1->eof(); Work1->next()) {
            const std::string g = Work1->fieldbyname("usergroup").AsString();
            // A group equal to the level's whole role text matches directly. Otherwise the
            // collected groups are tested against the pending roles after the loop.
            if (g == levelRole) matched = true;
            groups += (groups.empty() ? "" : ",") + g;
        }
        Work1->close();
        if (!matched) matched = AnyRoleIn(roles, groups);
        // The open task is stored under the delegator's name, so the query below must look for him
        // instead of the acting user.
        if (matched) holder = delegator;
    }
    if (!matched) return false;
    WLevel = node.NodeName();
    AddLevelActions(node, WActList);
    ReadIdentification(node);
    Work1->close();
    SetStatement(*Work1, "select towhom from Qotasks where recordid =" + Quoted(Wrecordid) + " and sname = " +
                             Quoted(Wtransid) + "and towhom =" + Quoted(holder) + " and status = 1");
    Work1->open();
    const bool result = !Work1->isempty();
    Work1->close();
    // The actions were filled before the task was looked up, so they are taken back when no open
    // task exists.
    if (!result) WActList.Clear();
    return result;
}

// Returns true when the query finds no row. A closed task sent to or by the user, up to the
// current level, blocks editing unless its receiver still has an open task on the record.
bool TWorkflowRuntime::CanEditRecord(const std::string& transid, const std::string& recordid) {
    // Before the first approval there is nothing to protect, and the task table is not read.
    if (Wapplevel < 0 || (Wapplevel == 0 && WappInt == wfCreated)) return true;
    const std::string u = Quoted(G().username), L = IntToStr(Wapplevel);
    Work1->close();
    SetStatement(*Work1, "select fromwhom,towhom from qotasks where recordid=" + recordid +
                             " and (towhom = " + u + " or fromwhom = " + u + ")" +
                             " and  status = 0 and sname = " + Quoted(transid) + " and app_level <=" + L +
                             " and towhom not in(select towhom from qotasks where recordid=" + recordid +
                             " and status =1 and app_level <=" + L + " and sname=" + Quoted(transid) + ")");
    Work1->open();
    const bool result = Work1->isempty();
    Work1->close();
    return result;
}

// Lists the actions of the pending level without checking the user's roles or tasks. WRoles must
// already hold the pending roles, because they decide between the current and the next level.
void TWorkflowRuntime::GetActList(int sAppLevel) {
    WActList.Clear();
    if (!wfXML) LoadWorkflowProps(Wwkid);
    std::string roles;
    const TXMLNode node = PendingLevel(*wfXML, sAppLevel, WRoles, roles);
    if (!node.IsNull()) AddLevelActions(node, WActList);
}
