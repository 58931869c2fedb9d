// An approver's action on a record (approve, reject, review, return): the check that he may take it,
// the level and status the record reaches, who acts next or who a returned record goes to, and the
// primary-table columns, history rows and tasks that record the step.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// SetAction compares the trimmed remarks with this text and, when they are equal, stores an empty
// comment in the history, so this string must match the prompt shown in the remarks box exactly.
const char* const kPlaceholder = "Enter any remarks and click on approve/reject/review/return";
// SetAction gives this text when the check refuses the user, and GetNextLevel falls back on it
// when GetActedMessage has nothing to tell.
const char* const kNotAllowed = "You are not allowed to take this action on this transaction.";

// Whether the acting user may take the action the bar showed him: the same test as the approval bar's
// (a role of the pending level held by him or a delegator, a pending task, the action enabled there), and
// the level he acts on is the one the bar enabled. For a task handed to him, the roles are those of the
// user who handed it over. A record that has moved on is left to the stale-action test.
bool UserMayAct(TWorkflowRuntime& rt, const std::string& Actname, const std::string& Ptabname,
                const std::string& rid, int lno, int elno) {
    // The row is copied into locals and the query closed at once, because GetNextLevel opens the
    // same WorkQry again for the action itself.
    TXDS& q = *rt.WorkQry;
    q.close();
    SetStatement(q, "select * from " + rt.Schema + Ptabname + " where " + Ptabname + "id =" + rid);
    q.open();
    if (q.isempty() || !q.findfield("wkid")) {
        q.close();
        return true;  // no record: the action ends quietly
    }
    q.first();
    const std::string wkid = q.fieldbyname("wkid").AsString();
    const int level = q.fieldbyname("app_level").AsInteger();
    const std::string roles = q.fieldbyname("wfroles").AsString();
    const int slevel = q.fieldbyname("app_slevel").AsInteger();
    q.close();
    // GetNextLevel repeats this comparison and takes its text from GetActedMessage. A true here
    // therefore does not let the action through; it only leaves the refusal to the place that can
    // explain it.
    if (level != lno) return true;  // refused as a stale action, with its own message
    // wfXML belongs to the workflow in Wwkid. When the record runs under another one, the loaded
    // props are dropped so that the test below reads them afresh.
    if (wkid != rt.Wwkid) rt.wfXML.reset();
    rt.Wwkid = wkid;
    if (!rt.wfXML && !rt.LoadWorkflowProps(wkid)) return true;  // no props: the action ends quietly
    // The level found for the user must be the one the bar enabled. DlgFromUserGroup is filled by
    // IsDelegatedTask, so SetAction has to call that before this function.
    if (rt.FindUserLevel(level, roles, wkid, true, rt.DelegatedTask ? rt.DlgFromUserGroup : rt.FUsergroup) !=
        elno)
        return false;
    // CheckUserCanAct takes its level and pending roles from Wapplevel and WRoles rather than from
    // parameters, so the stored values go in first. SetAction resets these fields after the check.
    rt.Wapplevel = level;
    rt.WRoles = roles;
    rt.StAppLevel = slevel;
    bool ok = false;
    {
        Restore<std::string> ownGroups(rt.FUsergroup);  // a delegated task acts with the delegator's groups
        if (rt.DelegatedTask) rt.FUsergroup = rt.DlgFromUserGroup;
        // This rebuilds WActList for the pending level and also looks for the user's open task, so
        // a true result covers both the role and the task.
        ok = rt.CheckUserCanAct(*rt.wfXML);
    }
    // The list holds the lower-case words "approve", "reject", "review" and "return", so an action
    // named "Approve" is lowered before the lookup.
    return ok && rt.WActList.IndexOf(LowerCase(Actname)) >= 0;
}

}  // namespace

// Expects a lower-case word and gives -1 for one it does not know. "reject" has no code of its
// own, which is why ProcessAction turns it into "Rejected" before asking.
int TWorkflowRuntime::GetActionCode(const std::string& word) {
    if (word == "approved") return wfApproved;
    if (word == "created") return wfCreated;
    if (word == "rejected") return wfRejected;
    if (word == "review") return wfReview;
    if (word == "approve") return wfApprove;
    if (word == "return") return wfReturn;
    return -1;
}

// Besides the yes or no, this replaces WRoles: it is emptied first and filled only when the
// level's mndtry text is "y" in either case. A missing level gives false and empty roles. Callers
// that still need the pending roles must copy them beforehand, as GetNextLevel does with
// pendingRoles.
bool TWorkflowRuntime::Checkmandatory(int level) {
    Trace("Checking mandatory for the level " + IntToStr(level));
    WRoles.clear();
    const std::string name = "Level" + Trim(IntToStr(level));
    Trace("Finding level " + name + " in Checkmandatory function");
    bool result = false;
    const TXMLNode root = wfXML ? wfXML->DocumentElement() : TXMLNode();
    const TXMLNode node = root.IsNull() ? TXMLNode() : root.FindNode(name);
    if (!node.IsNull() && !node.FindNode("mndtry").IsNull()) {
        // Refreshes identifylist for this level. It has to come before the "custom" test below,
        // which would otherwise look at the list of another level.
        ReadIdentification(node);
        result = LowerCase(node.FindNode("mndtry").Text()) == "y";
        if (result) {
            const std::string roles = node.Attribute("role");
            WRoles = identifylist.IndexOf("custom") >= 0 ? GetCustomRoles(roles) : roles;
        }
    }
    Trace("Checking mandatory completed");
    return result;
}

// Runs one action from check to tasks. ProcessAction works out the new state in the fields, then
// the primary table, the history and the tasks are written from those fields, so the order of the
// calls matters. A refusal leaves its reason in ErrString and returns before anything is written
// here; a missing record returns with ErrString empty.
void TWorkflowRuntime::SetAction(const std::string& Actname, const std::string& Ptabname,
                                 const std::string& Transid, const std::string& Recordid,
                                 const std::string& Comments, int lno, int elno, bool DlgUsr) {
    if (!Active) return;
    Trace("Starts SetAction");
    ResetRunState();
    LastDateTime = Qopro->dbm->GetServerDateTime();
    ErrString.clear();
    DelegatedRoles.clear();
    ApprovedByDelegatedUser = false;
    Wtransid = Transid;
    Wrecordid = Recordid;
    Wapplevel = lno;
    ActAppLevel = lno;
    StAppLevel = 0;
    const std::string rid = RecIdSql(Recordid);
    // Also sets DlgTaskFinalApprove and DlgFromUserGroup. The check below and the choice of task
    // handling further down both depend on them.
    DelegatedTask = IsDelegatedTask(Transid, StrToFloat(rid, FixedFormatSettings()));
    const bool forDelegator = ProcessForDelegatedUser;  // the check leaves the action's own state alone
    const bool mayAct = UserMayAct(*this, Actname, Ptabname, rid, lno, elno);
    ProcessForDelegatedUser = forDelegator;
    if (!mayAct) {
        ErrString = kNotAllowed;
        return;
    }
    // The check left the stored level, start level and roles in these fields. They go back to
    // their starting values, and GetNextLevel then reads the row again.
    Wapplevel = lno;
    StAppLevel = 0;
    WRoles.clear();
    // The level the bar enabled for the user. GetNextLevel and ReturnToPrevious compare it with
    // the start level to decide how far a return goes.
    EnblAppLevel = elno;
    if (G().IsService) ProcessForDelegatedUser = DlgUsr;
    DelegatedUsers = GetDelegatedUsers(FUsername, "ToUser");
    ChkDelegateUser = true;
    const int level = ProcessAction(Actname, Ptabname, lno);
    // No level was reached, so no table is touched. ErrString is already set if the record had
    // moved on or the user was refused.
    if (level == -111) return;
    AppStatus = WAppDesc;
    // True when a start-level user returns a record to below the start level and roles are still
    // pending. Formulas then see the start level: with StAppLevel 2, ActAppLevel 2 and Wapplevel
    // 1, WF_Applevel becomes 2, not 1. It must be computed after ProcessAction, which sets
    // Wapplevel and WRoles.
    const bool toCreator = LowerCase(Actname) == "return" && Wapplevel < StAppLevel && !WRoles.empty() &&
                           ActAppLevel == StAppLevel;
    if (Parser) {
        Parser->RegisterVar("WF_Applevel", 'n', IntToStr(toCreator ? StAppLevel : Wapplevel));
        Parser->RegisterVar("WF_Status", 'c', LowerCase(WAppDesc));
    }
    // Uses the Wapplevel, WappInt and WRoles left by ProcessAction, so nothing may change them in
    // between.
    UpdatePrimaryTable(Ptabname);
    WriteActionHistory(Trim(Comments) == kPlaceholder ? std::string() : Comments);
    // A handed-over task goes one of three ways. A return passes it to WFReturnUser, which
    // ReturnToPrevious has chosen; a final approval closes it; and one whose FinalApprove is "f"
    // continues through CreateTasks like an ordinary task.
    if (DelegatedTask && LowerCase(Actname) == "return") {
        // A failed hand-back is the action's failure: the caller raises it and rolls the step back.
        ErrString = UpdateDelegatedTasks(Transid, GetTransCaption(Transid), G().username, WFReturnUser,
                                         StrToFloat(rid, FixedFormatSettings()), true, "t");
        if (!ErrString.empty()) return;
    } else if (DelegatedTask && DlgTaskFinalApprove) {
        CloseDelegatedTasks(Transid, rid);
    } else {
        CreateTasks(Transid, rid, Ptabname, &*wfXML, MoveNextLevel, bCreatedUser);
    }
    AppStatus = WAppDesc;
    CheckOptionsAfterApproval(Transid, Wwkid);
    // The value is compared in lower case, so "T" and "True" both set ToBeSaved. Any other value,
    // an empty one included, clears it.
    const std::string save = LowerCase(ParserValue("ToSaveTrans"));
    ToBeSaved = save == "t" || save == "true";
    Trace("SetAction end");
}

// Turns the action into a level, a status word and its code, then finds who acts next. It returns
// the level from GetNextLevel, or -111. ReturnToPrevious can lower Wapplevel afterwards, so
// callers must use the field and not the result for the final level.
int TWorkflowRuntime::ProcessAction(const std::string& Actname, const std::string& Ptabname, int lno) {
    const int level = GetNextLevel(Actname, Ptabname, lno);
    if (level == -111) return -111;
    if (!wfXML && !LoadWorkflowProps(Wwkid)) return -111;
    const std::string act = LowerCase(Actname);
    std::string word = Actname;
    // Approval is complete only at the last level with no mandatory role left. With maxlevel 3,
    // level 3 and empty WRoles the word is "Approved"; with a role still in WRoles, or at level 2,
    // it is "Approve". Review and return keep the caller's word.
    if (act == "approve")
        word = level == maxlevel && WRoles.empty() ? "Approved" : "Approve";
    else if (act == "reject")
        word = "Rejected";
    WappInt = GetActionCode(LowerCase(word));
    WAppDesc = word;
    Wapplevel = level;
    AppStatus = WAppDesc;
    Trace("Registering WF_Applevel as " + IntToStr(Wapplevel));
    RegisterLevelVars();
    // For a handed-over task, actions other than return give Checkrole the last level instead of
    // the level just reached.
    const int walkLevel = DelegatedTask && act != "return" ? maxlevel : level;
    // A user left from an earlier action would otherwise be passed to Checkrole or receive the
    // returned task.
    WFReturnUser.clear();
    // Level and code are kept as they are before the steps below, since a return can lower
    // Wapplevel again.
    LastAppLevel = Wapplevel;
    LastAppInt = WappInt;
    ApplyLevelJump();
    // A rejected record takes neither branch, because nobody is due to act on it.
    if (act == "return")
        ReturnToPrevious(level);
    else if (WappInt != wfRejected)
        Checkrole(*wfXML, walkLevel, WFReturnUser, MoveNextLevel);
    return level;
}

// Reads the record's stored state into the fields and derives the level the action leads to. The
// failure value is -111 because -1 is a valid result: a return with app_level 0 and no pending
// roles gives 0 - 1. WRoles, bMndtry and MoveNextLevel are set along the way and are part of the
// result.
int TWorkflowRuntime::GetNextLevel(const std::string& Actname, const std::string& Ptabname, int lno) {
    Trace("GetNextLevel begins");
    int result = -111;
    bCreatedUser = false;
    const std::string rid = RecIdSql(Wrecordid);
    WorkQry->close();
    SetStatement(*WorkQry, "select * from " + Schema + Ptabname + " where " + Ptabname + "id =" + rid);
    WorkQry->open();
    auto done = [&](int level) {
        Trace("GetNextLevel returns applevel " + IntToStr(level));
        Trace("GetNextLevel rends");
        return level;
    };
    if (WorkQry->isempty()) {
        WorkQry->close();
        return done(result);
    }
    WorkQry->first();
    const std::string wkid = WorkQry->fieldbyname("wkid").AsString();
    if (wkid != Wwkid) wfXML.reset();
    Wwkid = wkid;
    Trace("wkid in primary table is " + Wwkid);
    const int c = WorkQry->fieldbyname("app_level").AsInteger();
    PriorAppLevel = c - 1;
    Wapplevel = c;
    StAppLevel = WorkQry->fieldbyname("app_slevel").AsInteger();
    WappInt = WorkQry->fieldbyname("app_desc").AsInteger();
    WAppDesc = G().GetWFString(WappInt);
    WRoles = WorkQry->fieldbyname("wfroles").AsString();
    WorkQry->close();
    // Checkmandatory empties and refills WRoles, so the stored roles are kept here for the
    // comparisons that follow.
    const std::string pendingRoles = WRoles;
    bRolesFound = IsUserInLevelRoles();
    // Refuses when the record has left the level the user saw, for example lno 2 while the row
    // already says 3, or when roles are pending and the user holds none of them.
    if (c != lno || (!WRoles.empty() && !bRolesFound)) {
        // A refusal always says why, also where the level has no history row to tell of.
        ErrString = GetActedMessage(Wtransid, rid, c);
        if (ErrString.empty()) ErrString = kNotAllowed;
        return -111;
    }
    Trace("Applevel in primary table is " + IntToStr(Wapplevel));
    if (!wfXML && !LoadWorkflowProps(Wwkid)) return -111;
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser) Parser->RegisterVar("WF_MaxLevel", 'n', IntToStr(maxlevel));
    if (LowerCase(Actname) == "return") {
        MoveNextLevel = true;
        // With no pending roles the user acts on the level after c, so one step back reopens level
        // c. With app_level 2 he acts on level 3 and the result is 1, which makes level 2 pending
        // again.
        if (WRoles.empty()) {
            bMndtry = Checkmandatory(c);
            result = c - 1;
        } else if (StAppLevel > 0 && c <= StAppLevel && StAppLevel == EnblAppLevel) {
            // At or below the start level, with the start level enabled for the user, the level
            // does not move. The call refills WRoles with the level's full set of mandatory roles.
            bMndtry = Checkmandatory(c);
            result = c;
        } else {
            // Loads the full mandatory roles of level c, so the next line can tell whether some of
            // them have already acted.
            bMndtry = Checkmandatory(c);
            if (!AllRolesIn(WRoles, pendingRoles) && Wapplevel == EnblAppLevel) {
                // Some role of level c is no longer pending, so the result goes two down: with
                // app_level 3 it is 1. When the full set is still pending, the other branch gives
                // 2.
                bMndtry = Checkmandatory(c - 1);
                result = c - 2;
            } else {
                bMndtry = Checkmandatory(c - 1);
                result = c - 1;
            }
        }
    } else if (WRoles.empty()) {
        // The user acted on the level after c, so that level is now reached: app_level 1 becomes
        // 2. Checkmandatory then shows whether it has mandatory roles.
        result = c + 1;
        Trace("Applevel current processing is " + IntToStr(c + 1));
        bMndtry = Checkmandatory(c + 1);
        MoveNextLevel = true;
    } else {
        RemoveActedRoles();
        if (WRoles.empty()) {
            // No role of level c is left. This call puts the mandatory roles of the next level
            // into WRoles, so the tests below see those and not the roles of level c.
            bMndtry = Checkmandatory(c + 1);
            // A returned record below its start level moves up by one. MoveNextLevel off and
            // bCreatedUser on are handed to CreateTasks by SetAction.
            if (WappInt == wfReturn && c < StAppLevel) {
                result = c + 1;
                RemoveActedRoles();
                MoveNextLevel = false;
                bCreatedUser = true;
            } else {
                // WRoles now holds the next level's roles. If pendingRoles is "A" and level 3
                // requires "B", a record at level 2 keeps level 2 here; if level 3 requires "A"
                // too, it goes to 3.
                result = pendingRoles == WRoles ? c + 1 : c;
                MoveNextLevel = true;
            }
        } else {
            // Other roles of the level have still to act. The next level's roles are loaded only
            // to compare them with the pending ones; unless they are all among these, the pending
            // roles are put back and the level stays.
            bMndtry = Checkmandatory(c + 1);
            if (AllRolesIn(WRoles, pendingRoles)) {
                result = c + 1;
            } else {
                WRoles = pendingRoles;
                result = c;
            }
            // WRoles was replaced by the steps above, so the roles that have acted are taken out a
            // second time.
            RemoveActedRoles();
            bMndtry = true;
            // The level is not finished while a role is pending, so the record must not move on.
            MoveNextLevel = false;
        }
    }
    return done(result);
}

// Finds the user a returned record goes back to from the history, then goes down level by level
// while a level yields no users. It changes Wapplevel, WFReturnUser, slUser and PriorAppLevel.
// With no history row it returns at once and leaves the state from ProcessAction as it is.
void TWorkflowRuntime::ReturnToPrevious(int) {
    const std::string rid = RecIdSql(Wrecordid);
    const std::string history = Schema + Ftransid + "workflow";
    // On true, Work1 stays open on the newest matching row for the caller to read and close; on
    // false it is already closed. The null test in the condition is needed because in SQL a null
    // comment compared with 'Skipped' is not true, and rows without a comment would drop out.
    auto previousApprover = [&](int level) {
        Work1->close();
        SetStatement(*Work1,
                     LatestHistorySQL(DbKind(), history, rid,
                                      "app_desc <> 3 and ((comments is null) or (comments <> 'Skipped')) and "
                                      "app_level <= " +
                                          IntToStr(level)));
        Work1->open();
        if (Work1->isempty()) {
            Work1->close();
            return false;
        }
        Work1->first();
        return true;
    };
    auto registerLevel = [&](int shown) {
        if (Parser) {
            Parser->RegisterVar("WF_Applevel", 'n', IntToStr(shown));
            Parser->RegisterVar("WF_Status", 'c', LowerCase(WAppDesc));
        }
        AppStatus = WAppDesc;
    };
    if (!previousApprover(Wapplevel + 1)) return;
    std::string previousUser = G().username;
    WFReturnUser = Work1->fieldbyname("updusername").AsString();
    // The row may lie below the level asked for. If levels up to 3 are searched and the newest row
    // has level 2, Wapplevel becomes 1, so level 2 is pending again.
    const int rowLevel = Work1->fieldbyname("app_level").AsInteger();
    Work1->close();
    // UpdateDelegatedTasks treats "admin" specially: it gets a delegation row even for a returned
    // task.
    if (DelegatedTask && !UserExists(WFReturnUser)) WFReturnUser = "admin";
    Wapplevel = rowLevel - 1;
    int a = Wapplevel;
    // With the row at level 2, Wapplevel is 1 and formulas see 3, or 2 for a return from the start
    // level. SetAction registers the final value after ProcessAction ends.
    registerLevel(!WRoles.empty() && Wapplevel < StAppLevel && ActAppLevel == StAppLevel ? Wapplevel + 1
                                                                                         : Wapplevel + 2);
    bool again = true;
    // Levels are tried only down to the start level: with StAppLevel 2, Wapplevel 1 is still tried
    // and 0 ends the loop.
    while (again && StAppLevel <= Wapplevel + 1) {
        slUser.Clear();
        GetReturnUsers(*wfXML, WFReturnUser, previousUser, rid, slUser);
        if (slUser.Count() == 0 && Wapplevel >= 0) {
            Wapplevel = Wapplevel - 1;
            registerLevel(a + 1);
            // A mandatory level that lost its roles has already gone through RecordAutoForward in
            // GetReturnUsers. For other levels one item is added to each of the three lists, which
            // have to stay in step.
            if (AutoforwardedLevel < 0 || !bMndtry) {
                AutoForwarded = true;
                AutoLevel += AutoSep + IntToStr(a + 1);
                AutoComments += std::string(AutoSep) + "Autoreturned";
                AutoInt += AutoSep + IntToStr(wfReturn);
            }
            ApplyLevelJump();
            // The user just passed over becomes the one against whom the next level's users are
            // matched. If no older row is found, WFReturnUser stays empty and the loop ends.
            previousUser = WFReturnUser;
            WFReturnUser.clear();
            again = previousApprover(Wapplevel + 1);
            if (again) {
                WFReturnUser = Work1->fieldbyname("updusername").AsString();
                Work1->close();
            }
            a = a - 1;
            continue;
        }
        again = false;
        // Back before the start level, the users found above are replaced by those of the start
        // level.
        if (Wapplevel < StAppLevel && (Wapplevel == -1 || StAppLevel == EnblAppLevel)) {
            slUser.Clear();
            GetStartLevelUsers(Wtransid, rid, slUser);
            if (WRoles.empty()) {
                PriorAppLevel = EnblAppLevel - 1;
            } else if (ActAppLevel < StAppLevel) {
                RemoveActedRoles();
                PriorAppLevel =
                    StAppLevel < EnblAppLevel && ActAppLevel == StAppLevel ? StAppLevel : Wapplevel;
            }
        } else {
            PriorAppLevel = EnblAppLevel - 1;
        }
    }
}

// Fills users with those who receive a record returned to level Wapplevel + 1, and loads that
// level's actions, roles, identification and limits into the fields. A missing level empties
// users, which makes ReturnToPrevious try a lower one.
void TWorkflowRuntime::GetReturnUsers(const TXMLDocument& doc, const std::string& returnUser,
                                      const std::string& previousUser, const std::string& recordid,
                                      TStringList& users) {
    TStringList list;
    WActList.Clear();
    const TXMLNode root = doc.DocumentElement();
    const TXMLNode node = root.IsNull() ? TXMLNode() : root.FindNode("Level" + IntToStr(Wapplevel + 1));
    if (node.IsNull()) {
        users.Clear();
        return;
    }
    WLevel = node.NodeName();
    const std::string roles = node.Attribute("role");
    const TXMLNode actions = node.FindNode("actions");
    if (!actions.IsNull())
        for (const char* word : {"approve", "reject", "review", "return"})
            if (actions.HasAttribute(word) && actions.Attribute(word) == "y") WActList.Add(word);
    ReadIdentification(node);
    // A missing or blank element leaves Wdays or Whrs at its earlier value; it is not set to zero.
    for (auto [child, field] : {std::pair<const char*, int*>{"days", &Wdays}, {"hrs", &Whrs}}) {
        const TXMLNode n = node.FindNode(child);
        if (!n.IsNull() && !Trim(n.Text()).empty()) *field = StrToInt(Trim(n.Text()));
    }
    const TXMLNode act = node.FindNode("action");
    WAct = act.IsNull() || Trim(act.Text()).empty() ? wfApprove : G().GetWFInt(Trim(act.Text()));
    WRoles.clear();
    const TXMLNode mnd = node.FindNode("mndtry");
    bMndtry = !mnd.IsNull() && LowerCase(mnd.Text()) == "y";
    if (bMndtry) WRoles = roles;

    const bool byReporting = identifylist.IndexOf("reportingto") >= 0;
    bool historyUser = false;
    if (!bMndtry) {
        if (!byReporting) {
            // Below the start level the list narrows to the previous approver, provided he still
            // holds the role. GetTaskDelegator may name another user in his place.
            GetRoleUsers(roles, list, false);
            if (Wapplevel < StAppLevel && list.IndexOf(returnUser) >= 0) {
                list.Clear();
                list.Add(GetTaskDelegator(returnUser, recordid));
            }
        } else if (Wapplevel + 1 <= StAppLevel) {
            list.Clear();
            list.Add(GetTaskDelegator(returnUser, recordid));
        } else {
            // Above the start level, a reporting line is resolved from whoever acted at level
            // Wapplevel, one below the level being filled.
            Work2->close();
            SetStatement(*Work2, LatestHistorySQL(DbKind(), Schema + Ftransid + "workflow", recordid,
                                                  "app_desc <> 3 and app_level = " + IntToStr(Wapplevel)));
            Work2->open();
            if (!Work2->isempty()) {
                Work2->first();
                const std::string u = Work2->fieldbyname("updusername").AsString();
                list.Clear();
                list.Add(GetTaskDelegator(u, recordid));
                historyUser = true;
            }
            Work2->close();
        }
    } else {
        WRoles = GetCustomRoles(roles);
        const std::string saved = WRoles;
        GetRoleUsers(WRoles, list, true);
        if (!AllRolesIn(WRoles, saved)) {
            AutoforwardedLevel = Wapplevel;
            if (WRoles.empty()) {
                RecordAutoForward(saved, Wtransid, Wrecordid, Wapplevel + 1, wfReturn);
                Wapplevel = AutoforwardedLevel;
            } else {
                RecordAutoForward(saved, Wtransid, Wrecordid, Wapplevel + 1, wfApprove);
            }
        }
    }
    if (!CustomList && list.Count() > 0 && identifylist.Count() > 0) {
        if (historyUser) {
            MatchUsersByIdentity(list, returnUser, identifylist, "return");
            list.Clear();
            list.Add(returnUser);
        } else {
            MatchUsersByIdentity(list, previousUser, identifylist, "return");
        }
    }
    ReplaceDelegators(list, recordid);
    users.Assign(list);
}

void TWorkflowRuntime::UpdatePrimaryTable(const std::string& TblName) {
    const std::string rid = RecIdSql(Wrecordid);
    std::string rolesText = WRoles;
    // Each level in AutoLevel follows a separator, so one more at the end encloses them all.
    // Searching with both separators keeps level 1 from matching inside 11.
    const std::string levels = AutoLevel + AutoSep;
    if (levels.find(AutoSep + IntToStr(maxlevel) + AutoSep) != std::string::npos) {
        const std::string orphan =
            "update " + Schema + TblName + " set app_level=" + IntToStr(Wapplevel - 1) +
            ",app_desc= 9, wfroles= " + Quoted(rolesText) + " where " + TblName + "id=" + rid;
        // The last level was passed automatically but is still to be decided. The row then gets
        // the level before it, for example 2 with Wapplevel 3, and the normal update below is
        // skipped.
        if (Wapplevel >= maxlevel && (!bMndtry || rolesText.empty() || OrphanEntry)) {
            Qopro->ExecSQL(orphan, "", "", false);
            return;
        }
    }
    // A rejected record, or one returned from the start level to below it, waits for no mandatory
    // role, so the stored roles are emptied.
    if (WappInt == wfRejected || (WappInt == wfReturn && Wapplevel < StAppLevel &&
                                  ActAppLevel == StAppLevel && StAppLevel == EnblAppLevel))
        rolesText.clear();
    // The wkid condition limits the update to a row still under the workflow this action was
    // worked out with.
    Qopro->ExecSQL("update " + Schema + TblName + " set app_level = " + IntToStr(Wapplevel) +
                       ", app_desc = " + IntToStr(WappInt) + ", wfroles=" + Quoted(rolesText) +
                       " where wkid=" + Quoted(Wwkid) + " and " + TblName + "id=" + rid,
                   "", "", false);
}
