// Placing a saved record in its workflow: whether a save runs the workflow again, the level of the saving
// user, the record's level and status, the workflow columns, the history rows and the next tasks.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// A blank or non-numeric column reads as 0, so callers cannot tell it from a stored zero.
int FieldInt(TXDS& d, const char* name) {
    return StrToIntDef(Trim(d.fieldbyname(name).AsString()), 0);
}

bool IsOn(const std::string& v) {
    const std::string l = LowerCase(Trim(v));
    return l == "t" || l == "true";
}

}  // namespace

// Returns the record's app_level, or 0 when there is no row, -1 when the row has no workflow, and
// -111 when the workflow's definition cannot be loaded. For a record in a workflow it also sets
// StAppLevel, Wwkid, WappInt and AppStatus, which DoWorkflowProcess and GetStartLevelUsers depend
// on.
int TWorkflowRuntime::GetCurrentAppLevel(const std::string&, const std::string& Ptabname,
                                         const std::string& recordid) {
    const std::string rid = RecIdSql(recordid);
    WorkQry->close();
    WorkQry->SetSqlText("select * from " + Schema + Ptabname + " where " + Ptabname + "id =" + rid);
    WorkQry->open();
    int result;
    if (WorkQry->isempty()) {
        result = 0;
    } else if (WorkQry->fieldbyname("wkid").AsString().empty()) {
        result = -1;
    } else {
        result = FieldInt(*WorkQry, "app_level");
        // One runtime may serve several records: each record's own row holds its state, and the props
        // are read again when its workflow is another one.
        const std::string wkid = WorkQry->fieldbyname("wkid").AsString();
        // The comparison needs the previous Wwkid, so it has to come before the assignment below.
        if (wkid != Wwkid) wfXML.reset();
        StAppLevel = FieldInt(*WorkQry, "app_slevel");
        Wwkid = wkid;
        WappInt = FieldInt(*WorkQry, "app_desc");
        AppStatus = G().GetWFString(WappInt);
        if (!wfXML && !LoadWorkflowProps(Wwkid)) result = -111;
    }
    WorkQry->close();
    return result;
}

// Returns an unfinished condition: it ends in "from " with a bracket still open, and the caller
// adds the table, the filter and the closing bracket. The times are converted before min is taken
// so that they compare as dates and not as text.
std::string TWorkflowRuntime::StartLevelTimeFilter() const {
    const std::string kind = DbKind();
    if (kind == "mysql")
        return " STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p') in (select "
               "min(STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p')) from ";
    if (kind == "ms sql")
        return " CONVERT(datetime, app_datetime, 101) in (select min(CONVERT(datetime, app_datetime, 101))  "
               "from ";
    if (kind == "postgre")
        return " TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp in (select "
               "Min(TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp) from ";
    return " TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss') in (select Min(TO_DATE(app_datetime,'dd-mm-yyyy "
           "hh24:mi:ss')) from ";
}

// Finds the earliest history time at StAppLevel and appends the user of every history row of the
// record with that time, so there can be more than one. StAppLevel must already belong to this
// record, and users is not cleared first.
void TWorkflowRuntime::GetStartLevelUsers(const std::string& transid, const std::string& recordid,
                                          TStringList& users) {
    const std::string rid = RecIdSql(recordid);
    Work1->close();
    Work1->SetSqlText("select updusername,comments from " + Schema + transid + "workflow where recordid = " +
                      rid + " and " + StartLevelTimeFilter() + Schema + transid +
                      "workflow where app_level = " + IntToStr(StAppLevel) + " and recordid= " + rid + ")");
    Work1->open();
    for (Work1->first(); !Work1->eof(); Work1->next())
        users.Add(Work1->fieldbyname("updusername").AsString());
    Work1->close();
}

std::string TWorkflowRuntime::GetStartLevelUser(const std::string& transid, const std::string& recordid) {
    TStringList users;
    GetStartLevelUsers(transid, recordid, users);
    return users.Count() > 0 ? users[0] : std::string();
}

// Tells whether saving the record should run its workflow again. GetCurrentAppLevel has to come
// first, since it loads the start level and the definition that the later steps use.
bool TWorkflowRuntime::DoWorkflowProcess(const std::string& transid, const std::string& tblName,
                                         const std::string& Recordid) {
    if (!Active) return false;
    const int level = GetCurrentAppLevel(transid, tblName, Recordid);
    if (level == -111) return false;
    // The record is in no workflow yet, so the save may place it in one.
    if (level == -1) return true;
    if (!wfXML) return false;  // no row for the record: nothing to run again
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser) Parser->RegisterVar("WF_MaxLevel", 'n', IntToStr(maxlevel));
    const std::string u = GetStartLevelUser(transid, Recordid);
    // The user who started the record may run it again until it has passed its start level: with
    // start level 1, a record at level 1 qualifies and one at level 2 does not. If no starting
    // user is found, the record must still be below the start level; for anyone else the answer is
    // no.
    if (LowerCase(u) == LowerCase(FUsername)) return level <= StAppLevel;
    if (u.empty()) return level < StAppLevel;
    return false;
}

// Walks the levels in document order and takes the first one past startLevel that lists one of the
// user's roles, then falls back to delegation. Besides the level number, 0 for none, it leaves the
// resulting status in WappInt and, for mandatory levels, the roles still to act in WRoles.
int TWorkflowRuntime::FindUserLevel(int startLevel, const std::string& levelRoles, const std::string& wkid,
                                    bool keepRoles, const std::string& userRoles) {
    WappInt = wfCreated;
    int found = 0;
    if (!wfXML) return 0;
    const TXMLNode root = wfXML->DocumentElement();
    if (root.IsNull()) return 0;
    TGeneralFunctions& g = G();
    const int maxlvl = StrToInt(root.Attribute("maxlevel"));
    const std::vector<TXMLNode> levels = root.ChildElements();
    for (size_t i = 0; i < levels.size() && found == 0; ++i) {
        const TXMLNode& el = levels[i];
        const std::string elRoles = el.Attribute("role");
        const int pos = static_cast<int>(i) + 1;
        bool answer = false;
        for (int k = 1;; ++k) {
            const std::string role = g.GetNthString(elRoles, k);
            if (role.empty()) break;
            if (!TWorkflowRuntime::InCommaList(role, userRoles)) continue;
            // With no pending roles, or with exactly this level's roles, the level must lie beyond
            // startLevel; otherwise the start level itself qualifies too. For startLevel 2 the
            // first case begins at position 3, the second at 2.
            if (levelRoles.empty() || levelRoles == elRoles)
                answer = startLevel < pos;
            else
                answer = startLevel <= pos;
            break;
        }
        if (!answer) continue;
        // The number is read from at most two characters after the first five of the node name, so
        // "level12" gives 12. The min keeps substr from throwing on a shorter name, and a name
        // without a number gives 0, which lets the search go on.
        found = StrToIntDef(Trim(el.NodeName().substr(std::min<size_t>(5, el.NodeName().size()), 2)), 0);
        const TXMLNode m = el.FindNode("mndtry");
        bMndtry = !m.IsNull() && LowerCase(m.NodeValue()) == "y";
        if (bMndtry) {
            // Roles handed in by the caller are taken as they are; otherwise they come from the
            // level, through the application's role query if there is one. WRoles has to be set
            // before RemoveActedRoles and before the status is chosen below.
            if (!levelRoles.empty()) {
                WRoles = levelRoles;
            } else {
                ReadIdentification(el);
                WRoles = GetCustomRoles(elRoles);
            }
            RemoveActedRoles();
        }
        const TXMLNode actions = el.FindNode("actions");
        const bool approve = !actions.IsNull() && LowerCase(actions.Attribute("approve")) == "y";
        const bool review = !actions.IsNull() && LowerCase(actions.Attribute("review")) == "y";
        // Approval stays intermediate below the top level, and also on it while a mandatory level
        // has roles left. With maxlevel 3, level 2 gives wfApprove and level 3 gives wfApproved
        // once no role is outstanding. Approve wins over review, and with neither action wfCreated
        // remains.
        if (found < maxlvl || (bMndtry && !WRoles.empty())) {
            if (approve)
                WappInt = wfApprove;
            else if (review)
                WappInt = wfReview;
        } else {
            if (approve)
                WappInt = wfApproved;
            else if (review)
                WappInt = wfReview;
        }
    }
    // Delegation is tried only for a search with the user's own groups. A mandatory level may also
    // start from the top level, because roles can still be outstanding there.
    if (found == 0 && userRoles == FUsergroup &&
        ((!bMndtry && startLevel < maxlvl) || (bMndtry && startLevel <= maxlvl && !WRoles.empty())))
        found = GetDelegatedLevel(startLevel, levelRoles, wkid, keepRoles, userRoles);
    if (found == 0) {
        // With no level found, the record stands before the first level, so the mandatory flag and
        // the pending roles are taken from that level.
        if (!levels.empty() && !keepRoles) {
            const TXMLNode& first = levels[0];
            const TXMLNode m = first.FindNode("mndtry");
            if (!m.IsNull()) bMndtry = LowerCase(m.NodeValue()) == "y";
            WRoles = bMndtry ? first.Attribute("role") : std::string();
            return 0;
        }
    }
    // The search may have changed WRoles; a caller that asks to keep its roles gets them back.
    if (keepRoles) WRoles = levelRoles;
    return found;
}

void TWorkflowRuntime::WritePrimaryColumns(const std::string& oldWkid, const std::string& tableName,
                                           int oldLevel, int oldDesc) {
    const std::string rid = RecIdSql(Wrecordid);
    // The start level is written only when the record enters a workflow or comes back after a
    // return; in other saves the stored app_slevel must survive, since later decisions compare
    // against it.
    const bool withStart = oldWkid.empty() || (oldLevel < 0 && oldDesc == wfReturn);
    const std::string start = withStart ? ",app_slevel=" + IntToStr(LastAppLevel) : std::string();
    if (LastAppLevel != Wapplevel && WappInt != wfApproved) {
        const std::string orphan = "update " + Schema + tableName + " set wkid=" + Quoted(Wwkid) +
                                   ", app_level=" + IntToStr(Wapplevel) + start +
                                   ",app_desc= 9, wfroles= " + Quoted(WRoles) + " where " + tableName +
                                   "id=" + rid;
        // The walk has moved the record to the top level or beyond with no mandatory roles holding
        // it, or OrphanEntry is set. Returning here keeps the general update below from replacing
        // this app_desc with WappInt.
        if (Wapplevel >= maxlevel && (!bMndtry || WRoles.empty() || OrphanEntry)) {
            Qopro->ExecSQL(orphan, "", "", false);
            return;
        }
    }
    Qopro->ExecSQL("update " + Schema + tableName + " set wkid=" + Quoted(Wwkid) +
                       ",app_level=" + IntToStr(Wapplevel) + ",app_desc=" + IntToStr(WappInt) + start +
                       ",wfroles=" + Quoted(WRoles) + " where " + tableName + "id=" + rid,
                   "", "", false);
}

// Chooses the workflow, finds the saving user's level, looks for the next approvers, and then
// writes the columns, history and tasks. It returns true at once when workflows are inactive, and
// false when no workflow applies, the definition or row is missing, or the record is not due to be
// placed again.
bool TWorkflowRuntime::UpdatePrimaryTable(const std::string& transid, const std::string& Ptabname,
                                          const std::string& recordid) {
    if (!Active) return true;
    const std::string rid = RecIdSql(recordid);
    ResetRunState();
    Wtransid = transid;
    Wrecordid = recordid;
    ApprovedByDelegatedUser = false;
    // Arms the delegation step that GetRoleUsers performs once and then switches off.
    ChkDelegateUser = true;
    const bool chosen = SelectWorkflow(transid);
    std::string oldWkid, force;
    int oldDesc = 0, oldLevel = 0;
    bool mandatoryPath = false;
    if (!chosen) {
        // No workflow applies any more, so the columns are blanked. The empty oldWkid makes
        // WritePrimaryColumns write app_slevel as well.
        if (!Wwkid.empty()) {
            Wwkid.clear();
            WRoles.clear();
            Wapplevel = WappInt = 0;
            WritePrimaryColumns("", Ptabname, 0, 0);
        }
        return false;
    }
    // Cleared before FindUserLevel runs, because the checks further down take any content as roles
    // removed during this save.
    RemovedRoles.clear();
    bool runWalk = true;
    if (!wfXML && !LoadWorkflowProps(Wwkid)) return false;
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser) Parser->RegisterVar("WF_MaxLevel", 'n', IntToStr(maxlevel));
    int d;
    {
        std::unique_ptr<TXDS> row = NewXDS();
        row->SetSqlText("select wkid,app_level,app_desc,app_slevel,wfroles from " + Schema + Ptabname +
                        " where " + Ptabname + "id=" + rid);
        row->open();
        if (row->isempty()) return false;
        const int appLevel = FieldInt(*row, "app_level"), appDesc = FieldInt(*row, "app_desc"),
                  appSlevel = FieldInt(*row, "app_slevel");
        const std::string rowWkid = row->fieldbyname("wkid").AsString();
        const std::string wfroles = row->fieldbyname("wfroles").AsString();
        // A record at its start level with roles outstanding is searched from one level lower, so
        // that level can be found again: at app_level 2 the search starts from 1, and position 2
        // passes the "beyond start" test.
        if (appLevel == appSlevel && !wfroles.empty())
            d = FindUserLevel(appLevel - 1, "", Wwkid, false, FUsergroup);
        else
            d = FindUserLevel(appLevel, "", Wwkid, false, FUsergroup);
        if (rowWkid.empty()) {
            oldDesc = appDesc;
            oldLevel = appLevel;
        } else if (rowWkid != Wwkid) {
            oldWkid = Wwkid;
        } else {
            oldWkid = rowWkid;
            // A record already in this workflow goes on only if it stands one below its start
            // level, such as app_level 1 with app_slevel 2, or if a mandatory level has had roles
            // removed. Otherwise it leaves before any column, history row or task is written.
            if ((!bMndtry || RemovedRoles.empty()) && appLevel + 1 != appSlevel) return false;
        }
    }
    force = ParserValue("Qop_" + Wwkid + "ForceUsersAppr");
    const bool forced = IsOn(force);
    // Filled before the search for approvers, since GetRoleUsers applies delegation only when this
    // list is not empty.
    DelegatedUsers = GetDelegatedUsers(FUsername, "ToUser");
    WAppDesc = G().GetWFString(WappInt);
    AppStatus = WAppDesc;
    slUser.Clear();
    Wapplevel = d;
    LastAppLevel = d;
    PriorAppLevel = d - 1;
    LastAppInt = WappInt;
    if (!bMndtry && d < maxlevel) {
        MoveNextLevel = true;
        mandatoryPath = false;
        // With forced approval the saving user's own level does not count as done: a user found at
        // level 2 leaves the record at level 1 as created.
        if (forced && d > 0) {
            WappInt = wfCreated;
            WAppDesc = "Created";
            Wapplevel = d - 1;
            LastAppLevel = d - 1;
        }
    } else if (!bMndtry) {
        // At the top level, forced approval starts the record from level 0; without it the record
        // needs no further approver, so neither the search nor the task creation runs.
        if (forced) {
            MoveNextLevel = true;
            WappInt = wfCreated;
            WAppDesc = "Created";
            Wapplevel = 0;
            LastAppLevel = 0;
        } else {
            RegisterLevelVars();
            AppStatus = WAppDesc;
            runWalk = false;
        }
    } else {
        mandatoryPath = true;
        // When roles were removed in this save, the record moves on only once none are left in
        // WRoles.
        if (RemovedRoles.empty())
            MoveNextLevel = !CustomList;
        else
            MoveNextLevel = WRoles.empty();
    }
    RegisterLevelVars();
    AppStatus = WAppDesc;
    // Reset just before the jump, because the test below reads it to learn whether the jump has
    // already searched.
    CalledCheckRole = false;
    ApplyLevelJump();
    // A jump that walked on (or finished the record) has found the next approvers already.
    if (runWalk && !CalledCheckRole) {
        if (!bMndtry && Wapplevel > 0 && forced)
            CheckLevelUsers(*wfXML, Wapplevel, MoveNextLevel);
        else
            Checkrole(*wfXML, Wapplevel, "", MoveNextLevel);
    }
    // Written after the search, which can still change the pending roles through GetRoleUsers.
    WritePrimaryColumns(oldWkid, Ptabname, oldLevel, oldDesc);
    if (AutoLevel.empty()) {
        // A record new to the workflow gets an opening history row at level 0 before the row for
        // the level it reached; if it stays at level 0, the single row below is enough.
        if (oldWkid.empty() && Wapplevel > 0) InsertHistory("", 0, wfCreated);
        InsertHistory("", Wapplevel, WappInt);
    } else {
        WappInt = wfCreated;
        WriteActionHistory("");
    }
    if (runWalk) CreateTasks(transid, recordid, Ptabname, &*wfXML, MoveNextLevel, mandatoryPath);
    ToBeSaved = IsOn(ParserValue("ToSaveTrans"));
    return true;
}
