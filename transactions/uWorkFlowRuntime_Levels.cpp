// The level walk: the next level's actions, timing and users, automatic passing of levels nobody can
// serve, level jumps requested by the workflow event actions, and the history rows of one decision.
#include "transactions/uWorkFlowRuntime.h"

#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A missing child and an empty one both come back as "", so callers treat them alike.
std::string ChildValue(const TXMLNode& node, const char* name) {
    const TXMLNode c = node.FindNode(name);
    return c.IsNull() ? std::string() : c.NodeValue();
}

}  // namespace

// Reads the level element's name, role list, enabled actions, identification and timing; the days and hours
// keep their previous values when keepTiming is set and the element leaves them blank.
static std::string ReadLevelNode(TWorkflowRuntime& w, const TXMLNode& node, bool keepTiming) {
    // All values go straight into the runtime's fields except the role list. That one is returned,
    // so each caller decides whether it replaces WRoles.
    w.WLevel = node.NodeName();
    const std::string roles = node.Attribute("role");
    w.WActList.Clear();
    // Without an actions element the list stays empty. The actions are added in the fixed order of
    // the loop below, not in the order of the XML attributes, and only the value "y" in either
    // case enables one.
    const TXMLNode actions = node.FindNode("actions");
    if (!actions.IsNull())
        for (const char* a : {"approve", "reject", "review", "return"})
            if (LowerCase(actions.Attribute(a)) == "y") w.WActList.Add(a);
    w.ReadIdentification(node);
    const std::string days = Trim(ChildValue(node, "days")), hrs = Trim(ChildValue(node, "hrs"));
    // With keepTiming set and Wdays at 3, a blank days element leaves 3; without keepTiming it
    // resets the value to 0. The hours follow the same rule.
    if (!keepTiming || !days.empty()) w.Wdays = days.empty() ? 0 : StrToInt(days);
    if (!keepTiming || !hrs.empty()) w.Whrs = hrs.empty() ? 0 : StrToInt(hrs);
    const std::string act = Trim(ChildValue(node, "action"));
    // A level that names no action counts as an approving one.
    w.WAct = act.empty() ? wfApprove : w.G().GetWFInt(act);
    w.bMndtry = LowerCase(ChildValue(node, "mndtry")) == "y";
    return roles;
}

// Puts the users who may act next into slUser, calling itself for the following level as long as
// nobody is found. The walk ends when slUser is filled, when a level has no node, or when
// ApplyLevelJump has taken over. The parameter level only goes into the trace; Wapplevel and next
// decide which node is read.
void TWorkflowRuntime::Checkrole(const TXMLDocument& doc, int level, const std::string& returnUser,
                                 bool next) {
    Trace("Checkrole starts with applevel " + IntToStr(level));
    slUser.Clear();
    ClearUserFldData();  // the identity values belong to the users found here
    WActList.Clear();
    std::string savedRoles;
    CustomList = false;
    const int n = next ? Wapplevel + 1 : Wapplevel;
    Trace("Finding node Level" + IntToStr(n) + " in checkrole.");
    const TXMLNode root = doc.DocumentElement();
    const TXMLNode node = root.IsNull() ? TXMLNode() : root.FindNode("Level" + IntToStr(n));
    // Past the last level there is no node. The walk then ends with slUser and WActList empty, as
    // cleared above.
    if (node.IsNull()) return;
    const std::string roles = ReadLevelNode(*this, node, false);
    Trace("Roles in current level - " + roles);
    const bool reporting = TWorkflowRuntime::ListHas(identifylist, "reportingto");
    bool recorded = false;  // roles of this mandatory level without users were noted
    if (!bMndtry) {
        if (reporting && LowerCase(WAppDesc) == "return")
            slUser.SetText(returnUser);
        else if (reporting)
            slUser.SetText(GetReportingTo(FUsername));
        else {
            // WRoles is put back after the call, so resolving the users of an optional level
            // leaves the list of pending roles as it was.
            const std::string keep = WRoles;
            GetRoleUsers(roles, slUser, false);
            WRoles = keep;
        }
    } else {
        // A level just entered starts with its full role list, while a level being stayed on keeps
        // the roles still pending in WRoles. savedRoles holds the list from before GetRoleUsers,
        // for the comparison below.
        if (next) WRoles = roles;
        savedRoles = WRoles;
        GetRoleUsers(WRoles, slUser, true);
        // With a custom list the resolved roles themselves become the reference, so no configured
        // role is then counted as lacking users.
        if (next && CustomList) savedRoles = WRoles;
        if (!AllRolesIn(WRoles, savedRoles)) {
            // Taken before RecordAutoForward moves Wapplevel. Entering level 3 from Wapplevel 2
            // stores 2; RecordAutoForward then sets Wapplevel to 3, and if no role has users the
            // increment below brings this field to 3 as well.
            AutoforwardedLevel = Wapplevel;
            if ((next && Wapplevel + 1 <= maxlevel) || (!next && Wapplevel <= maxlevel)) {
                RecordAutoForward(savedRoles, Wtransid, Wrecordid, n,
                                  WActList.IndexOf("review") >= 0 ? wfReview : wfApprove);
                recorded = true;
            }
            if (WRoles.empty() && Wapplevel > AutoforwardedLevel) ++AutoforwardedLevel;
        }
    }
    if (!CustomList && slUser.Count() > 0 && identifylist.Count() > 0)
        MatchUsersByIdentity(slUser, FUsername, identifylist, WAppDesc);
    // Roles are tracked one by one only on mandatory levels, so entering an optional one leaves no
    // pending roles.
    if (next && !bMndtry) WRoles.clear();
    if (slUser.Count() > 0) return;  // the next approvers are found
    // Nobody can act at level n. A mandatory level whose roles all lacked users was noted role by role
    // and the record stands on it; any other mandatory level without users (the narrowing left nobody,
    // or it names no role) is passed like an optional one, so that it is visited once.
    const bool passMandatory = bMndtry && !(recorded && WRoles.empty());
    if (!bMndtry || passMandatory ||
        (AutoforwardedLevel >= 0 && AutoforwardedLevel == maxlevel && !ApprovedByDelegatedUser)) {
        // Passing a level means standing on it. From Wapplevel 1, an optional level 2 without
        // users makes Wapplevel 2, and the call at the end then looks at level 3.
        ++Wapplevel;
        WRoles = passMandatory ? std::string() : savedRoles;
        OrphanEntry = true;
    }
    // A final approval reached earlier in the walk is kept; otherwise the level's own actions
    // decide between review and approve.
    if (WappInt != wfApproved) WappInt = WActList.IndexOf("review") >= 0 ? wfReview : wfApprove;
    WAppDesc = G().GetWFString(WappInt);
    RegisterLevelVars();
    AppStatus = WAppDesc;
    if (!bMndtry || passMandatory) {
        LevelSkipped = false;
        AutoForwarded = true;
        // AutoLevel, AutoComments and AutoInt are parallel lists that WriteActionHistory reads by
        // position. Each place that appends to one has to append to all three, or the history rows
        // would mix up levels, texts and codes.
        AutoLevel += AutoSep + IntToStr(Wapplevel);
        std::string comment = "Autoforwarded";
        if (ApprovedByDelegatedUser)
            comment = (WAppDesc == "Approve" || WAppDesc == "Approved") ? "Approved" : "Forwarded";
        AutoComments += AutoSep + comment;
        AutoInt += AutoSep + IntToStr(WappInt);
        // Reset before the jump so that the test below sees only what ApplyLevelJump did. When
        // that method has finished the workflow or already walked on from the new level, going on
        // here would walk levels a second time.
        CalledCheckRole = false;
        ApplyLevelJump();
        if (CalledCheckRole) return;
    }
    MoveNextLevel = true;
    Checkrole(doc, Wapplevel, returnUser, true);
}

// Looks at a single level, without Checkrole's recursion and without entries in the automatic
// lists. An optional level without users just moves Wapplevel and LastAppLevel one up.
void TWorkflowRuntime::CheckLevelUsers(const TXMLDocument& doc, int, bool next) {
    slUser.Clear();
    ClearUserFldData();
    WActList.Clear();
    const TXMLNode root = doc.DocumentElement();
    const TXMLNode node =
        root.IsNull() ? TXMLNode() : root.FindNode("Level" + IntToStr(next ? Wapplevel + 1 : Wapplevel));
    if (node.IsNull()) return;
    const std::string roles = ReadLevelNode(*this, node, true);
    // For a mandatory level only the values read by ReadLevelNode are wanted; users, level
    // variables and AppStatus are left alone.
    if (bMndtry) return;
    if (TWorkflowRuntime::ListHas(identifylist, "reportingto"))
        slUser.SetText(GetReportingTo(FUsername));
    else
        GetRoleUsers(roles, slUser, false);
    if (!CustomList && slUser.Count() > 0 && identifylist.Count() > 0)
        MatchUsersByIdentity(slUser, FUsername, identifylist, WAppDesc);
    if (next) WRoles.clear();
    if (slUser.Count() == 0) {
        ++Wapplevel;
        LastAppLevel = Wapplevel;
        // Wapplevel has been raised already at this point. With maxlevel 3, passing level 3 gives
        // the final wfApproved and passing level 2 gives wfApprove, while a level without the
        // approve action is only forwarded.
        if (WActList.IndexOf("approve") < 0)
            WappInt = wfReview;
        else
            WappInt = Wapplevel == maxlevel ? wfApproved : wfApprove;
        WAppDesc = G().GetWFString(WappInt);
        slUser.Clear();
    }
    RegisterLevelVars();
    AppStatus = WAppDesc;
}

// Notes one automatic entry for each configured role without users. For configured roles "A,B" and
// WRoles "A", role A is skipped and B gets the entry. Wapplevel moves to the level only if there
// is such a role.
void TWorkflowRuntime::RecordAutoForward(const std::string& configuredRoles, const std::string&,
                                         const std::string&, int level, int status) {
    TGeneralFunctions& g = G();
    const std::string haveUsers = WRoles;
    // Shrinks WRoles to the roles the acting user does not cover, which the test for the final
    // approval below depends on. The full list is saved before and restored at the end.
    RemoveActedRoles();
    for (int i = 1;; ++i) {
        const std::string role = g.GetNthString(configuredRoles, i);
        if (role.empty()) break;
        if (TWorkflowRuntime::InCommaList(role, haveUsers)) continue;
        Wapplevel = level;
        // Only the last level with no role left open turns the entry into a final approval;
        // otherwise the status passed in by Checkrole stands.
        WappInt = (WRoles.empty() && level == maxlevel) ? wfApproved : status;
        LevelSkipped = false;
        AutoForwarded = true;
        AutoLevel += Concat(AutoSep, IntToStr(level));
        std::string comment;
        if (ApprovedByDelegatedUser)
            comment = (WappInt == wfReview ? "Forwarded by " : "Approved by ") + FUsername + " for " +
                      DelegatedUsers;
        else
            comment = (WappInt == wfReview ? "Autoforwarded for " : "Autoapproved for ") + role + " role.";
        AutoComments += AutoSep + comment;
        AutoInt += Concat(AutoSep, IntToStr(WappInt));
    }
    WRoles = haveUsers;
}

// Moves the walk to the level named in WF_AppLevel, if that lies beyond the next one.
// CalledCheckRole tells Checkrole that the rest of the walk has been dealt with here.
void TWorkflowRuntime::ApplyLevelJump() {
    // The event action has to run first, since it may set the variable read below.
    if (WorkFlowAction) WorkFlowAction();
    if (LowerCase(WAppDesc) == "return") return;
    const std::string target = Trim(ParserValue("WF_AppLevel"));
    if (target.empty()) return;
    const int t = StrToInt(target);
    // The next level is where the walk goes anyway, so a target up to there needs no jump.
    if (t <= Wapplevel + 1) return;
    // This target ends the workflow: the record goes to the last level as approved, and no level
    // in between is noted as skipped.
    if (t == 100) {
        Wapplevel = maxlevel;
        WAppDesc = "Approved";
        WappInt = wfApproved;
        CalledCheckRole = true;
    } else {
        // From Wapplevel 2 with target 5, levels 3 and 4 are noted as skipped and Wapplevel ends
        // at 4. Checkrole then reads level 5 when MoveNextLevel is set.
        for (int L = Wapplevel + 1; L <= t - 1; ++L) {
            Wapplevel = L;
            WappInt = wfReview;
            WAppDesc = "Review";
            AutoLevel += AutoSep + IntToStr(L);
            AutoComments += std::string(AutoSep) + "Skipped";
            AutoInt += AutoSep + IntToStr(wfReview);
            AutoForwarded = false;
            LevelSkipped = true;
        }
    }
    RegisterLevelVars();
    AppStatus = WAppDesc;
    if (Wapplevel < maxlevel && wfXML) {
        CalledCheckRole = true;
        Checkrole(*wfXML, Wapplevel, "", MoveNextLevel);
    }
}

// Writes the user's own decision first and the automatic entries after it, so the rows follow the
// order in which the levels were passed.
void TWorkflowRuntime::WriteActionHistory(const std::string& comments) {
    TGeneralFunctions& g = G();
    std::string c = comments;
    if (LowerCase(WAppDesc) == "return") {
        if (DelegatedTask) c = Trim("Returned by " + FUsername + " " + c);
        if (ApprovedByDelegatedUser)
            c = Trim("Returned by " + FUsername + " for " + DelegatedUsers + " " + c);
        InsertReturnHistory(c, PriorAppLevel + 1);
    } else {
        // Decides whether the comment names the delegators. On an optional level the flag from
        // GetDelegatedLevel is enough. On a mandatory one delegators must be known, roles must
        // still be pending, and no automatic entry may exist.
        if ((bMndtry && !ApprovedByDelegatedUser && !DelegatedUsers.empty() && AutoLevel.empty() &&
             !WRoles.empty()) ||
            (!bMndtry && ProcessForDelegatedUser)) {
            const char* lead = WappInt == wfReview     ? "Forwarded by "
                               : WappInt == wfRejected ? "Rejected by "
                                                       : "Approved by ";
            c = Trim(lead + FUsername + " for " + DelegatedUsers + " " + c);
        }
        InsertHistory(c, LastAppLevel, WappInt);
    }
    // This test must come before the cuts below, because substr(1) on an empty string throws.
    if (AutoLevel.empty()) return;
    // Each entry was added with the separator in front, so the lists begin with one and its single
    // character is dropped. Entry k of the three lists then describes the same passed level.
    const std::string levels = AutoLevel.substr(1), texts = AutoComments.substr(1), codes = AutoInt.substr(1);
    for (int k = 1;; ++k) {
        const std::string lvl = g.GetNthString(levels, k, AutoSep);
        if (lvl.empty()) break;
        const int code = StrToInt(g.GetNthString(codes, k, AutoSep));
        const std::string comment = g.GetNthString(texts, k, AutoSep);
        if (code == wfReturn)
            InsertReturnHistory(comment, StrToInt(lvl));
        else
            InsertHistory(comment, StrToInt(lvl), code);
    }
}
