// Tasks handed from one user to another: whether the acting user holds the record as a handed-over task,
// the hand-over itself, and a user's pending tasks with their delegation state.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The record id as the shortest decimal text.
std::string NumberSql(double recordid) {
    // The fixed format settings keep the decimal sign independent of the machine's locale, which
    // matters because the text goes into SQL without quotes.
    return FloatToStr(recordid, FixedFormatSettings());
}

}  // namespace

// Builds the SQL expression that joins name and record id, such as sale_15. It must give the same
// form as the keys made in GetUserPendingTasks, or no delegation is found. MySQL needs CONCAT
// because || is a logical OR there by default, and MS SQL needs the cast because + with a number
// would try to add.
std::string PendingTaskKeySql(const std::string& dbKind) {
    const std::string k = LowerCase(dbKind);
    if (IsMySqlDialect(k)) return "CONCAT(sname,'_',recordid)";
    if (k == "ms sql") return "sname+'_'+cast(recordid as varchar(30))";
    return "sname||'_'||recordid";
}

// Besides the answer, this sets DlgTaskFinalApprove and DlgFromUserGroup for the record, so it has
// to run before either field is used. Without a row both get neutral values, and nothing remains
// from a record looked at earlier.
bool TWorkflowRuntime::IsDelegatedTask(const std::string& transid, double recordid) {
    Work1->close();
    SetStatement(*Work1, "select sname, FinalApprove, uroles from QoDelegatedTasks where sname = " +
                             Quoted(transid) + " and recordid = " + NumberSql(recordid) +
                             " and delegated = 'T' and del_user=" + Quoted(FUsername));
    Work1->open();
    const bool result = !Work1->isempty();
    if (!result) {
        DlgTaskFinalApprove = true;
        DlgFromUserGroup.clear();
    } else {
        Work1->first();
        // Only "f", in either case, switches final approval off; an empty value counts as final.
        DlgTaskFinalApprove = LowerCase(Work1->fieldbyname("FinalApprove").AsString()) != "f";
        DlgFromUserGroup = Work1->fieldbyname("uroles").AsString();
    }
    Work1->close();
    return result;
}

// Moves a task from FromWhom to ToWhom, or gives it back when Returned is set. Errors are caught
// and returned as text, with an empty string for success. Statements that ran before the error are
// not undone here, so the caller must roll back, as the action code does.
std::string TWorkflowRuntime::UpdateDelegatedTasks(const std::string& sname, const std::string& transcap,
                                                   const std::string& FromWhom, const std::string& ToWhom,
                                                   double recordid, bool Returned,
                                                   const std::string& Finalapp) {
    std::string result;
    try {
        // Sets the field and not just a local value. It decides below how many open tasks are
        // closed and whether the giver's delegation row goes.
        DlgTaskFinalApprove = LowerCase(Finalapp) == "t";
        const std::string now = getdatatime(false);
        const std::string rid = NumberSql(recordid);
        TStructDef def(*Qopro, sname, transcap, "");
        const std::string s = def.SchemaName;
        // The schema goes in front of the table name only. The id column is formed from the bare
        // name: with schema s1 and table orders the query reads s1.orders and tests ordersid.
        const std::string primary = s.empty() ? def.PrimaryTable : s + "." + def.PrimaryTable;
        const std::string history = s.empty() ? sname + "workflow" : s + "." + sname + "workflow";

        Work2->close();
        SetStatement(*Work2, "select app_level,app_desc from " + primary + " where " + def.PrimaryTable +
                                 "id = " + rid);
        Work2->open();
        std::string appLevel, appDesc;
        if (!Work2->isempty()) {
            Work2->first();
            appLevel = Work2->fieldbyname("app_level").AsString();
            appDesc = Work2->fieldbyname("app_desc").AsString();
        }
        Work2->close();
        SetStatement(*Work2, "select * from QoDelegatedTasks where recordid=" + rid);
        Work2->open();
        // Has to be asked before the new delegation row is inserted further down, since that row
        // would make every hand-over look like a repeated one.
        const bool firstHandOver = Work2->isempty();
        Work2->close();

        // The holder's identity values go into his task as they go into every task of the record.
        std::vector<std::string> names;
        // ReportingTo and Custom are kinds of identification and are not read as columns of
        // QoUsers.
        for (int i = 0; i < slUserId.Count(); ++i)
            if (slUserId[i] != "ReportingTo" && slUserId[i] != "Custom") names.push_back(slUserId[i]);
        std::string cols, vals;
        if (!names.empty()) {
            std::string list;
            for (const std::string& n : names) {
                // The names become column names in the SQL text, where quoting as a value does not
                // help. An invalid one stops the hand-over, and the text reaches the caller
                // through the catch below.
                if (!IsValidIdent(n)) throw Exception("'" + n + "' is not a valid identity field name");
                list += (list.empty() ? "" : ",") + n;
            }
            SetStatement(*Work2, "select " + list + " from QoUsers where username=" + Quoted(ToWhom));
            Work2->open();
            const bool hasRow = !Work2->isempty();
            if (hasRow) Work2->first();
            for (const std::string& n : names) {
                std::string value;
                // Values from the first FldData entry come before both the user's row and the
                // parser.
                if (!FldData.empty()) {
                    value = FldData.front()->FldData.Values(n);
                } else {
                    // One filled column is enough to use the row for all names. If dept is "X" and
                    // site is empty, site is stored empty and is not taken from the parser; only a
                    // row with no values at all, or no row, leads to the parser.
                    bool useRow = false;
                    for (const std::string& m : names)
                        if (hasRow && !Work2->fieldbyname(m).AsString().empty()) {
                            useRow = true;
                            break;
                        }
                    value = Trim(useRow ? Work2->fieldbyname(n).AsString() : ParserValue(n));
                }
                // Each value starts with a comma and follows the order of the names, so cols and
                // vals extend the fixed lists of the insert. Without names both stay empty.
                vals += "," + Quoted(value);
            }
            Work2->close();
            cols = "," + list;
        }

        SetStatement(
            *Work2,
            "Select usergroup from QOUSERLEVELGROUPS WHERE (USERNAME =:U) and ((startdate is not null and "
            ":dt >= "
            "startdate) or (startdate is null)) and  ((enddate is not null and :dt <= enddate) or (enddate "
            "is "
            "null))");
        // Assignments in force on the server date, an assignment ending today included.
        Work2->AssignParam(0, FromWhom, "c");
        BindServerDate(*Work2, "dt");
        Work2->open();
        // These groups are stored as uroles in the delegation row. IsDelegatedTask later reads
        // them back as the groups the new holder acts with.
        std::string groups;
        for (Work2->first(); !Work2->eof(); Work2->next())
            groups += (groups.empty() ? "" : ",") + Work2->fieldbyname("usergroup").AsString();
        Work2->close();

        const std::string message = Returned ? transcap + " has been returned by " + FromWhom
                                             : transcap + ": Your Action is Required";
        // The open tasks are closed before the new one is inserted; in the other order this update
        // would close the new task as well.
        std::string close = "update Qotasks set status=0 where recordid=" + rid +
                            " and sname = " + Quoted(def.Transid) + " and status =1";
        // When the hand-over is not final, only the giver's own task is closed and those of other
        // users stay open.
        if (!DlgTaskFinalApprove) close += " and towhom = " + Quoted(FromWhom);
        Qopro->ExecSQL(close, "", "", false);
        Qopro->ExecSQL(
            "insert into Qotasks(Fromwhom, Towhom, sname, recordid, status, upddatetime, message,app_level" +
                cols + ")" + " values(" + Quoted(FromWhom) + "," + Quoted(ToWhom) + "," + Quoted(sname) +
                "," + rid + ",1," + Quoted(now) + "," + G().MsSql_Unicode_Char + Quoted(message) + "," +
                IntToStr(Wapplevel) + vals + ")",
            "", "", false);
        // The history notes only the first hand-over of a record, at the level and status read
        // from the primary table above. Later ones and returns add no such row.
        if (!Returned && firstHandOver) {
            Qopro->ExecSQL("insert into " + history +
                               "(recordid, comments, updusername,app_datetime,app_level,app_desc) " +
                               " values(" + rid + ", 'Delegated by administrator'," + Quoted(FromWhom) + "," +
                               Quoted(now) + "," + appLevel + "," + appDesc + ")",
                           "", "", false);
            ++LastNo;
        }
        // The giver no longer holds the task, so his delegation row is removed. This comes before
        // the insert, which would otherwise lose its row if both users were the same.
        if (DlgTaskFinalApprove)
            Qopro->ExecSQL("delete from QoDelegatedTasks where sname = " + Quoted(sname) +
                               " and recordid = " + rid + " and del_user = " + Quoted(FromWhom),
                           "", "", false);
        // A task returned to an ordinary user is his own again and needs no delegation row. The
        // exception is "admin", whom ReturnToPrevious puts in when the previous approver no longer
        // exists.
        if (!Returned || ToWhom == "admin")
            Qopro->ExecSQL(
                "insert into QoDelegatedTasks "
                "(fromuser,sname,recordid,delegated,del_user,FinalApprove,uroles)  "
                "values(" +
                    Quoted(FromWhom) + "," + Quoted(sname) + "," + rid + ",'T'," + Quoted(ToWhom) + "," +
                    Quoted(Finalapp) + "," + Quoted(groups) + ")",
                "", "", false);
    } catch (const std::exception& e) {
        // The text is returned whether or not logging is on, and SetAction stores it in ErrString.
        result = e.what();
        if (Qopro && G().DoDebug)
            G().DoDebug->Log(G().Qop_logstr + "\\uWorkflowRuntime\\UpdateDelegatedTasks - " + result);
    }
    return result;
}

// Gives one row element per open task of the user, with more when several delegation rows match.
// With no open tasks the document holds just the empty root. Work2 walks the tasks while Work1
// holds the delegations, so neither may be used for anything else in between.
TXMLDocument TWorkflowRuntime::GetUserPendingTasks(const std::string& uname) {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    try {
        Work2->close();
        SetStatement(
            *Work2,
            "select a.sname, a.recordid,a.message,b.caption,a.fromwhom from qotasks a,tstructs b where  "
            "a.status "
            "= 1  and a.towhom= " +
                Quoted(uname) + " and a.sname = b.name and b.blobno = 1");
        Work2->open();
        if (Work2->isempty()) {
            Work2->close();
            return result;
        }
        // The keys let one query fetch the delegations of all tasks. The list cannot be empty here
        // because an empty task set has already returned.
        std::string keys;
        for (Work2->first(); !Work2->eof(); Work2->next()) {
            // One field reading at a time: a dataset hands out one field holder.
            const std::string sname = Work2->fieldbyname("sname").AsString();
            keys +=
                (keys.empty() ? "" : ",") + Quoted(sname + "_" + Work2->fieldbyname("recordid").AsString());
        }
        Work1->close();
        SetStatement(*Work1, "select * from QoDelegatedTasks where " + PendingTaskKeySql(DbKind()) + " in (" +
                                 keys + ") and fromuser = " + Quoted(uname) + " order by sname,recordid");
        Work1->open();
        const bool anyDelegated = !Work1->isempty();
        TXMLNode root = result.DocumentElement();
        // Reads the task fields from the current row of Work2, so it may only be called inside the
        // walk over that dataset.
        auto addRow = [&](const std::string& towhom, const std::string& delg) {
            TXMLNode row = root.AddChild("row");
            row.AddChild("msg").SetText(Work2->fieldbyname("message").AsString());
            row.AddChild("sname").SetText(Work2->fieldbyname("sname").AsString());
            row.AddChild("rid").SetText(Work2->fieldbyname("recordid").AsString());
            row.AddChild("cap").SetText(Work2->fieldbyname("caption").AsString());
            row.AddChild("fromwhom").SetText(Work2->fieldbyname("fromwhom").AsString());
            row.AddChild("towhom").SetText(towhom);
            row.AddChild("delg").SetText(delg);
        };
        for (Work2->first(); !Work2->eof(); Work2->next()) {
            bool matched = false;
            if (anyDelegated) {
                const std::string sname = Work2->fieldbyname("sname").AsString();
                const double rid = Work2->fieldbyname("recordid").AsFloat();
                // Work1 starts from its first row again for every task. There is no exit on the
                // first match, so a task with two delegation rows appears twice.
                for (Work1->first(); !Work1->eof(); Work1->next()) {
                    if (Work1->fieldbyname("sname").AsString() != sname ||
                        Work1->fieldbyname("recordid").AsFloat() != rid)
                        continue;
                    const std::string del = Work1->fieldbyname("del_user").AsString();
                    // For user u1, a delegation to u2 is shown with towhom u2 and "T". If the
                    // delegation names u1 himself, the task is his and is shown with "F".
                    addRow(del, del == uname ? "F" : "T");
                    matched = true;
                }
            }
            // The task was never handed over, so it is listed under the user himself.
            if (!matched) addRow(uname, "F");
        }
        Work1->close();
        Work2->close();
    } catch (const std::exception& e) {
        // The message is logged when logging is on and then thrown again, so callers must expect
        // an exception here, unlike with UpdateDelegatedTasks.
        const std::string msg = e.what();
        if (Qopro && G().DoDebug)
            G().DoDebug->Log(G().Qop_logstr + "\\uWorkflowRuntime\\GetUserPendingTasks - " + msg);
        throw Exception(msg);
    }
    return result;
}
