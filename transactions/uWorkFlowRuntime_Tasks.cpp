// History and task rows of the workflow steps: the history clock, the history rows, the tasks of the next
// approvers and their delegates, and the clean-up when a record is cancelled, deleted or re-approved.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

void Exec(TQoProvider& p, const std::string& sql) {
    p.ExecSQL(sql, "", "", false);
}

// Runs a statement with bound values, each a value and its type letter.
void ExecBound(TXDS& d, const std::string& sql,
               const std::vector<std::pair<std::string, std::string>>& values) {
    // The dataset may still be open from an earlier statement, as DeleteWFData runs two through
    // the same one. Values are assigned by position, so their order must follow that of the
    // placeholders in the text.
    d.close();
    d.SetSqlText(sql);
    for (size_t i = 0; i < values.size(); ++i)
        d.AssignParam(static_cast<int32_t>(i), values[i].first, values[i].second);
    d.execsql();
}

}  // namespace

// Returns server time as text in the database's format and remembers it in LastDateTime. A remote
// login asks the provider for the time, otherwise the database manager supplies it.
std::string TWorkflowRuntime::getdatatime(bool Increment) {
    TGeneralFunctions& g = G();
    TDateTime now = 0;
    if (g.RemoteLogin) {
        now = StrToDateTime(Qopro->RemoteServerDateTime());
    } else {
        now = Qopro->dbm->GetServerDateTime();
    }
    Trace("Entered getdatatime");
    Trace("Lastdatetime : " + DateTimeToStr(LastDateTime));
    Trace("cdt : " + DateTimeToStr(now));
    // History is ordered by time, so rows written within the same second need distinct stamps.
    // With LastNo at 0, three calls at 10:00:00 yield 10:00:00, 10:00:01 and 10:00:02. Calls
    // without Increment neither shift the time nor use up a number.
    if (Increment) {
        now = IncSecond(now, LastNo);
        ++LastNo;
    }
    const std::string result = g.ConvertToDBDateTime(DbKind(), now);
    LastDateTime = now;
    Trace("while existing");
    Trace("Lastdatetime : " + DateTimeToStr(LastDateTime));
    Trace("cdt : " + DateTimeToStr(now));
    return result;
}

// Ftransid, Wrecordid and FUsername must be set beforehand, as they choose the table, the record
// and the acting user. Each row takes an incremented time, so the order of calls is the order in
// which the history is read back.
void TWorkflowRuntime::InsertHistory(const std::string& Comments, int Level, int Code) {
    Exec(*Qopro, "insert into " + Schema + Ftransid +
                     "Workflow(recordid,updusername,app_datetime,app_level,app_desc,"
                     "comments)" +
                     "values(" + Quoted(Wrecordid) + "," + Quoted(FUsername) + "," +
                     Quoted(getdatatime(true)) + "," + IntToStr(Level) + "," + IntToStr(Code) + "," +
                     G().MsSql_Unicode_Char + Quoted(Comments) + ")");
}

void TWorkflowRuntime::InsertReturnHistory(const std::string& Comments, int Level) {
    InsertHistory(Comments, Level, wfReturn);
}

// Works in a fixed order: close open tasks, stop if the workflow has ended, then write one task
// for each user in slUser and for delegates. maillist is rebuilt along the way, from slUser first
// and then from the delegates who received a task.
void TWorkflowRuntime::CreateTasks(const std::string& sname, const std::string& recordid,
                                   const std::string& ptabname, const TXMLDocument* PropsXML, bool NextLevel,
                                   bool StayOnLevel) {
    TGeneralFunctions& g = G();
    const std::string rid = RecIdSql(recordid);
    maillist.Clear();
    const std::string now = getdatatime(false);
    if (!PropsXML) GetPropsXML(sname, recordid, ptabname);
    // Date values count in days, so hours are divided by 24.0: one day and twelve hours add 1.5.
    // The floating divisor keeps the fraction.
    const TDateTime due = Qopro->dbm->GetServerDateTime() + Wdays + Whrs / 24.0;
    const std::string dueby = StringReplace(g.DbDateString, ":value", g.ConvertToDBDateTime(DbKind(), due));
    // By default this closes every open task of the record. The branch below narrows it to certain
    // users when the record remains on its level and only some of its roles are done, so that the
    // other approvers keep their tasks.
    std::string close = "update Qotasks set status=0 where recordid=" + rid +
                        " and sname = " + Quoted(sname) + " and status =1";
    maillist.Assign(slUser);
    if (!NextLevel && LastAppLevel == Wapplevel && !StayOnLevel && WappInt != wfRejected &&
        !RemovedRoles.empty()) {
        // Only the tasks of the users who acted on this level are closed.
        TStringList users;
        GetRoleUsers(RemovedRoles, users, false);
        // Delegates found earlier are reused; only an empty list triggers a new lookup for the
        // acting user.
        if (!DelegatedUsers.empty()) {
            if (users.IndexOf(FUsername) < 0) users.Add(FUsername);
        } else {
            DelegatedUsers = GetDelegatedUsers(FUsername, "FromUser");
        }
        for (int i = 1;; ++i) {
            const std::string d = g.GetNthString(DelegatedUsers, i);
            if (d.empty()) break;
            // A delegate who is also one of the approvers in slUser is left out, since his own
            // task has to remain open.
            if (slUser.IndexOf(d) < 0 && users.IndexOf(d) < 0) users.Add(d);
        }
        // The acting user always closes his own task, so the list is never empty.
        if (users.IndexOf(FUsername) < 0) users.Add(FUsername);
        std::string in;
        for (int i = 0; i < users.Count(); ++i) in += (in.empty() ? "" : ",") + Quoted(users[i]);
        close += " and towhom in (" + in + ")";
    }
    Exec(*Qopro, close);
    const std::string caption = !TransFullCap.empty() ? TransFullCap : GetTransCaption(sname);
    bool finished;
    // When the level has not changed, the workflow ends only beyond maxlevel; when it has just
    // moved, reaching maxlevel is enough. With maxlevel 3, going from 2 to 3 can end it, while
    // staying on 3 cannot. Mandatory roles still listed in WRoles keep it open, except for an
    // orphan entry after a move.
    if (LastAppLevel == Wapplevel)
        finished = Wapplevel > maxlevel && (!bMndtry || WRoles.empty());
    else
        finished = Wapplevel >= maxlevel && (!bMndtry || WRoles.empty() || OrphanEntry);
    // At the end or on rejection the delegation rows go too and no new tasks are written. The open
    // tasks were already closed above, and maillist still holds the users of slUser.
    if (finished || WappInt == wfRejected) {
        Exec(*Qopro, "delete from QoDelegatedTasks where sname = " + Quoted(sname) + " and recordid =" + rid);
        return;
    }
    if (!(NextLevel || StayOnLevel) || !Qopro->TableFound("Qotasks")) return;
    // An automatically forwarded level takes precedence over the current one; a negative
    // AutoforwardedLevel means there is none.
    const int level = AutoforwardedLevel >= 0 ? AutoforwardedLevel : Wapplevel;
    std::string note = Trim(ParserValue("wf_message"));
    if (!note.empty()) note = " (" + note + ") ";
    const std::string from = (level != LastAppLevel && AutoForwarded) ? std::string("Auto") : FUsername;
    for (int i = 0; i < slUser.Count(); ++i) {
        const std::string u = slUser[i];
        // Extra columns and values are collected in parallel, so both must skip the same entries.
        // They start with a comma and lose the trailing one: ",a,b," becomes ",a,b", and without
        // any fields "," becomes empty, which leaves the insert statement valid.
        std::string cols = ",", vals = ",";
        // FldData is matched to slUser by index, so the two lists must keep the same order.
        if (static_cast<size_t>(i) < FldData.size()) {
            const TStringList& l = FldData[static_cast<size_t>(i)]->FldData;
            for (int k = 0; k < l.Count(); ++k) {
                const std::string name = l.Names(k);
                if (!IsValidIdent(name)) continue;  // becomes a column name
                cols += name + ",";
                vals += Quoted(l.ValueFromIndex(k)) + ",";
            }
        } else {
            // A user the identity narrowing did not see takes the record's values.
            for (int k = 0; k < slUserId.Count(); ++k) {
                const std::string& name = slUserId[k];
                if (name == "ReportingTo" || name == "Custom" || !IsValidIdent(name)) continue;
                cols += name + ",";
                vals += Quoted(Trim(ParserValue(name))) + ",";
            }
        }
        cols.pop_back();
        vals.pop_back();
        // Approver and delegates share this statement and thus the same sender, due date, level
        // and extra columns. vals comes last in the values because cols follows dueact in the
        // column list.
        auto insert = [&](const std::string& towhom, const std::string& message) {
            Exec(*Qopro,
                 "insert into Qotasks(Fromwhom, Towhom, sname, recordid, status, upddatetime, message, "
                 "dueby,app_level,dueact" +
                     cols + ")" + " values(" + Quoted(from) + "," + Quoted(towhom) + "," + Quoted(sname) +
                     "," + Quoted(recordid) + ",1," + Quoted(now) + "," + g.MsSql_Unicode_Char +
                     Quoted(message) + "," + dueby + "," + IntToStr(level) + "," + IntToStr(WAct) + vals +
                     ")");
        };
        insert(u, caption + note + (level == -1 ? " has been returned" : " : Your Action is Required"));
        // Overwrites the member for each approver, so the delegates used for closing tasks above
        // are no longer available after this point.
        DelegatedUsers = GetDelegatedUsers(u, "FromUser");
        for (int k = 1;; ++k) {
            const std::string d = Trim(g.GetNthString(DelegatedUsers, k));
            if (d.empty() || slUser.IndexOf(d) >= 0) break;
            insert(d, caption + note + " : Your Action is Required");
            maillist.Add(d);
        }
    }
}

// The delegation rows are deleted, whereas the tasks are kept and only move from status 1 to 0.
void TWorkflowRuntime::CloseDelegatedTasks(const std::string& sname, const std::string& recordid) {
    const std::string rid = RecIdSql(recordid);
    Exec(*Qopro, "delete from QoDelegatedTasks where sname = " + Quoted(sname) + " and recordid =" + rid);
    Exec(*Qopro, "update Qotasks set status=0 where recordid=" + rid + " and sname = " + Quoted(sname) +
                     " and status =1");
}

std::string TWorkflowRuntime::GetTransCaption(const std::string& sname) {
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText("select caption from tstructs where name=" + Quoted(sname));
    q->open();
    return q->isempty() ? std::string() : q->fieldbyname("caption").AsString();
}

// Returns false and changes nothing if the history holds a row with code 1, an approval. Otherwise
// it removes the history only; rows in qotasks are left to DeleteWFData.
bool TWorkflowRuntime::DeleteTransaction(const std::string& transid, const std::string& recordid) {
    const std::string rid = RecIdSql(recordid);
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText("select * from " + Schema + transid + "workflow where recordid=" + rid + " and app_desc=1");
    q->open();
    if (!q->isempty()) return false;
    q->close();
    Exec(*Qopro, "delete from " + Schema + transid + "workflow where recordid=" + rid);
    return true;
}

// Marks all tasks of the record with status 2, whether open or already closed, and keeps the rows.
// GetStatus looks for status 1, so they no longer count as pending.
void TWorkflowRuntime::UpdateCancelInQoTasks(const std::string& Transid, double Recid) {
    if (!Active) return;
    Trace("Updating cancel detail in Qotasks table");
    std::unique_ptr<TXDS> d = NewXDS();
    ExecBound(*d, "Update qotasks set status = 2 where sname = :sn and recordid = :rid",
              {{Transid, "c"}, {FloatToStr(Recid), "n"}});
}

// Unlike DeleteTransaction, this removes tasks and history without looking for approvals, so the
// caller must have decided that first. The table name cannot be bound as a parameter and is
// therefore joined into the text.
void TWorkflowRuntime::DeleteWFData(const std::string& Transid, double Recid) {
    if (!Active) return;
    Trace("Deleting records from Qotasks table");
    std::unique_ptr<TXDS> d = NewXDS();
    ExecBound(*d, "delete from qotasks where sname = :sn and recordid = :rid",
              {{Transid, "c"}, {FloatToStr(Recid), "n"}});
    Trace("Deleting records from " + Transid + "Workflow table");
    ExecBound(*d, "delete from " + Schema + Transid + "workflow where recordid = :rid",
              {{FloatToStr(Recid), "n"}});
}

// Does nothing and returns false if no workflow can be selected. Otherwise the record's workflow
// columns go back to their starting values, its history is deleted and its tasks get status 0
// whatever they had before. The key column is the table name plus "id", so a table orders must
// have ordersid.
bool TWorkflowRuntime::ResetWorkFlowProcess(const std::string& pTabName, const std::string& Transid,
                                            const std::string& Recordid) {
    if (!SelectWorkflow(Transid)) return false;
    const std::string rid = RecIdSql(Recordid);
    Exec(*Qopro, "update " + Schema + pTabName +
                     " set wkid = '', app_level= 0,app_desc=0, wfroles= '', app_slevel= 0  "
                     "where " +
                     pTabName + "id=" + rid);
    Exec(*Qopro, "delete from " + Schema + Transid + "workflow where recordid = " + rid);
    Exec(*Qopro, "update Qotasks set status=0 where recordid=" + rid + " and sname = " + Quoted(Transid));
    return true;
}
