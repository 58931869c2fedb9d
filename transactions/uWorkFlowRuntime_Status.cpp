// Status text and history views of a record: the one-line status of the approval bar and the mails, the
// message why a level can no longer be acted on, and the full history as a dataset and as XML.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

// ---- statement texts of the history readers

namespace {

// All statement builders below branch on this one normalised name, so a new dialect has to be
// handled in each of them; an unlisted name falls into their last branch.
std::string HistoryKind(const std::string& dbKind) {
    return SqlDialect(dbKind);
}

}  // namespace

// app_datetime is read as text, so each dialect parses it into a real date before sorting or
// comparing. As plain dd-mm-yyyy text, 02-01-2024 would sort before 31-12-2023. The final return
// serves every dialect not named above it, with TO_DATE syntax.
std::string HistoryDateExpression(const std::string& dbKind) {
    const std::string k = HistoryKind(dbKind);
    if (k == "mysql") return "STR_TO_DATE(app_datetime,'%Y-%m-%d %H:%i:%s %p')";
    if (k == "ms sql") return "CONVERT(datetime, app_datetime, 101)";
    if (k == "postgre") return "TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp";
    return "TO_DATE(app_datetime,'dd-mm-yyyy hh24:mi:ss')";
}

// Returns an unfinished condition: the subquery is left open after "from ". The caller has to
// append the table name, its where clause and the closing bracket, as LatestHistorySQL does. The
// leading blank lets it follow a bare "and".
std::string HistoryTimeFilter(const std::string& dbKind) {
    const std::string d = HistoryDateExpression(dbKind);
    return " " + d + " in (select max(" + d + ") from ";
}

// The condition is applied only inside the max() subquery. The outer select then matches on record
// and time alone, so a second row of the record with the same time comes back too, even if it
// fails the condition. If nothing meets the condition, max() is null and no row is returned.
std::string LatestHistorySQL(const std::string& dbKind, const std::string& history,
                             const std::string& recordid, const std::string& condition) {
    const std::string k = HistoryKind(dbKind);
    // Affects white space only: HistoryTimeFilter already starts with a blank, so " and" is
    // separated from the date expression in either case.
    const bool spaced = k != "mysql" && k != "ms sql";
    return "select updusername,comments,app_level from " + history + " where recordid = " + recordid +
           (spaced ? " and " : " and") + HistoryTimeFilter(dbKind) + history + " where " + condition +
           " and recordid= " + recordid + ")";
}

// GetStatus depends on the newest row coming first and on the alias dt, which it reads as a date
// instead of parsing app_datetime itself.
std::string StatusHistorySQL(const std::string& dbKind, const std::string& history,
                             const std::string& recordid) {
    return "select comments,updusername,app_level,app_desc," + HistoryDateExpression(dbKind) +
           " as dt from " + history + " where recordid=" + recordid + " order by dt desc";
}

// Status is worked out in SQL. Code 0 is 'Created' only on the row carrying the record's earliest
// time, and 'Modified' on later rows. For example, code 0 at 09:00 and again at 10:00 gives
// Created and then Modified, listed newest first. The aliases LevelNo, DateTime, Username, Status
// and Comments must stay in step with the list in SendHistory.
std::string ViewHistorySQL(const std::string& dbKind, const std::string& history,
                           const std::string& recordid) {
    const std::string k = HistoryKind(dbKind);
    const std::string d = HistoryDateExpression(dbKind);
    const std::string h = history + " where recordid = " + recordid;
    const std::string head = "select app_level as LevelNo, " + d + " as DateTime, updusername as Username,";
    std::string s;
    // The branches differ in conditional syntax: nested if() for mysql, case for ms sql and
    // postgre, decode for the rest. The postgre cast to varchar(10) would cut a longer status
    // word; 'Forwarded', with nine letters, still fits.
    if (k == "mysql")
        s = head + "(if(" + d + " = (select min(" + d + ") from " + h + ") and app_desc = 0 , 'Created' , " +
            "if(app_desc=0,'Modified',if(app_desc=1,'Approved',if(app_desc=2,'Forwarded',if(app_desc=3,'"
            "Return',"
            "if(app_desc=4,'Approved',if(app_desc=5,'Rejected',''))))))" +
            ")) as Status, comments as Comments ";
    else if (k == "ms sql")
        s = head + "(case when " + d + " = (select min(" + d + ") from " + h +
            ") and app_desc = 0 then 'Created' else " +
            "case when app_desc =0 then 'Modified' when app_desc=1 then 'Approved' when app_desc=2 then "
            "'Forwarded' when app_desc=3 then 'Returned' when app_desc=4 then 'Approved' when app_desc=5 "
            "then "
            "'Rejected' end end) as Status , comments as Comments ";
    else if (k == "postgre")
        s = head + "cast((case when " + d + " = (select min(" + d + ") from " + h +
            ") and  app_desc = 0 then 'Created' else " +
            "case app_desc when 0 then 'Modified' when 1 then 'Approved' when 2 then 'Forwarded' when 3 then "
            "'Return' when 4 then 'Approved' when 5 then 'Rejected' end  end) as varchar(10)) as Status, "
            "comments "
            "as Comments ";
    else
        s = head + "(case when " + d + " = (select min(" + d + ") from " + h +
            ") and app_desc = 0 then 'Created' else " +
            "decode(app_desc,0,'Modified',1,'Approved',2,'Forwarded',3,'Return',4,'Approved',5,'Rejected') "
            "end) "
            "as Status, comments as Comments ";
    return s + "from " + h + " order by " + d + " desc";
}

namespace {

// The word must be given in lower case, because only the text has been lowered. A text shorter
// than the word, including an empty one, simply does not match.
bool StartsText(const std::string& lowered, const char* word) {
    return lowered.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// The word of a status code as users see it.
std::string ShownStatusWord(const TGeneralFunctions& g, int code) {
    // The comparison ignores letter case, and a word outside the three below passes through
    // unchanged. GetStatus compares the result with exact spellings such as "Approved" and
    // "Returned", so changing a word here changes its branches as well.
    const std::string w = g.GetWFString(code);
    if (SameText(w, "Approve")) return "Approved";
    if (SameText(w, "Review")) return "Forwarded";
    if (SameText(w, "Return")) return "Returned";
    return w;
}

std::string ShownDateTime(const TGeneralFunctions& g, TDateTime value) {
    const TFormatSettings& f = g.ShortDateFormat;
    return FormatDateTime(f.ShortDateFormat + " " + f.ShortTimeFormat, value, f);
}

// Whether the application names users through its own query.
bool HasNickNameQuery(const TXMLNode& unode) {
    return !unode.IsNull() && !Trim(unode.Text()).empty();
}

}  // namespace

// Builds the text in two parts: who acted on the newest level, from the history, and who still has
// an open task, from qotasks. Work1 stays open on the history during the first part, while Work2
// is used for short side queries and closed after each. AppStatus is set from the newest row and
// keeps its former value when there is no history.
std::string TWorkflowRuntime::GetStatus(const std::string& transid, const std::string& recordid) {
    const std::string history = Schema + transid + "workflow";
    Work1->close();
    SetStatement(*Work1, StatusHistorySQL(DbKind(), history, recordid));
    Work1->open();
    std::string result;
    if (!Work1->isempty()) {
        Work1->first();
        // AppStatus gets the raw word of the code, while the branches below work with the
        // displayed form, for instance "Approved" instead of "Approve".
        AppStatus = G().GetWFString(Work1->fieldbyname("app_desc").AsInteger());
        const std::string latestWord = ShownStatusWord(G(), Work1->fieldbyname("app_desc").AsInteger());
        bool modified = false;
        // A newest row that reads "Created" may be a later save of an existing record. More than
        // one history row proves that, so counting stops at two.
        if (latestWord == "Created") {
            Work2->close();
            SetStatement(*Work2, "select * from " + history + " where recordid=" + recordid);
            Work2->open();
            int rows = 0;
            for (Work2->first(); !Work2->eof() && rows < 2; Work2->next()) ++rows;
            modified = rows > 1;
            Work2->close();
        }
        // IsCustomerUser runs on Work2, which is why the row count above closes it first. A
        // customer sees only "Under Process" while the newest row is neither at level 0 nor
        // approved, rejected or returned; names and pending users are withheld. This exit has to
        // close Work1 itself.
        if (IsCustomerUser() && latestWord != "Approved" && latestWord != "Rejected" &&
            latestWord != "Returned" && Work1->fieldbyname("app_level").AsInteger() != 0) {
            WActList.Add("view comments");
            Work1->close();
            return "Under Process";
        }
        // Read before the loop moves the cursor, so the phrases below share the time of the newest
        // row.
        const std::string when = ShownDateTime(G(), Work1->fieldbyname("dt").AsDateTime());
        int level = Work1->fieldbyname("app_level").AsInteger();
        // Walks from the newest row back until the level changes, putting each phrase in front so
        // that the text reads oldest first. If B and before him A approved on level 2, the text
        // grows from "Approved by B on T, " to "Approved by A on T, Approved by B on T, ".
        while (!Work1->eof()) {
            std::string w = ShownStatusWord(G(), Work1->fieldbyname("app_desc").AsInteger());
            if (w == "Created" && modified) {
                // Once one "Modified" phrase exists, further "Created" rows are skipped, so
                // several saves read as one change. The level is taken over from the next row,
                // because the level check at the end of the loop is bypassed by continue.
                if (result.find("Modified") != std::string::npos) {
                    Work1->next();
                    if (Work1->eof()) break;
                    level = Work1->fieldbyname("app_level").AsInteger();
                    continue;
                }
                w = "Modified";
            }
            const std::string comments = Work1->fieldbyname("comments").AsString();
            // The start of the stored comment takes precedence over the status code. Automatic
            // steps are credited to the system, and comments beginning with "forwarded by" or
            // "approved by" already say who acted, so they are used as they stand.
            const std::string lc = LowerCase(comments);
            std::string phrase;
            if (StartsText(lc, "autoforwarded"))
                phrase = "Autoforwarded by system on " + when;
            else if (StartsText(lc, "autoapproved"))
                phrase = "Autoapproved by system on " + when;
            else if (StartsText(lc, "autoreturned"))
                phrase = "Autoreturned by system on " + when;
            else if (StartsText(lc, "forwarded by") || StartsText(lc, "approved by"))
                phrase = comments + " on " + when;
            else
                phrase = w + " by " +
                         GetUserNickNames(Quoted(Work1->fieldbyname("updusername").AsString()), 0) + " on " +
                         when;
            result = phrase + ", " + result;
            Work1->next();
            if (Work1->eof() || Work1->fieldbyname("app_level").AsInteger() != level) break;
        }
        // Each phrase ended in ", ". Trimming removes the blank and pop_back the comma, so "A, B,
        // " ends up as "A, B.".
        result = Trim(result);
        if (!result.empty()) result.pop_back();
        if (!result.empty()) result = Trim(result) + ".";
    }
    Work1->close();

    Work2->close();
    SetStatement(
        *Work2, "select username as towhom from qousers where ((" + Lower() +
                    "(actflag) = 't')  or (actflag is null) or (actflag = '')) and username in(select towhom "
                    "from qotasks where recordid =" +
                    recordid + " and sname=" + Quoted(transid) + " and status = 1)");
    Work2->open();
    if (!Work2->isempty()) {
        NickNameList.Clear();
        std::string first, all;
        int count = 0;
        // Two lists are built in one pass: up to three plain names for direct display, and every
        // name quoted for the nickname lookup. With two users a and b the text ends in "a,b.";
        // with four users shown by plain name it ends in "a,b,c...".
        for (Work2->first(); !Work2->eof(); Work2->next(), ++count) {
            const std::string u = Work2->fieldbyname("towhom").AsString();
            if (count < 3) first += (count ? "," : "") + u;
            all += (count ? "," : "") + Quoted(u);
        }
        if (!Trim(all).empty()) {
            result += " Pending with " + (HasNickNameQuery(unode) ? GetUserNickNames(all, 3) : first) + ".";
            if (count >= 3) result += "..";
        }
    }
    Work2->close();
    return result;
}

// Reads only rows of the given level and returns an empty string if there are none. As in
// GetStatus, the start of the comment decides the wording before the status code does, and
// AppStatus is updated on the way.
std::string TWorkflowRuntime::GetActedMessage(const std::string& transid, const std::string& recordid,
                                              int Level) {
    Work1->close();
    SetStatement(*Work1, "select * from " + Schema + transid + "workflow where recordid=" + recordid +
                             " and app_level = " + IntToStr(Level) + " order by app_datetime desc");
    Work1->open();
    std::string result;
    if (!Work1->isempty()) {
        Work1->first();
        const int code = Work1->fieldbyname("app_desc").AsInteger();
        AppStatus = G().GetWFString(code);
        const std::string comments = Work1->fieldbyname("comments").AsString();
        const std::string lc = LowerCase(comments);
        if (StartsText(lc, "autoforwarded"))
            result = "This transaction has been autoforwarded by system.";
        else if (StartsText(lc, "autoapproved"))
            result = "This transaction has been autoapproved by system.";
        else if (StartsText(lc, "forwarded by") || StartsText(lc, "approved by"))
            result = "This transaction has been " + lc + ".";
        else {
            // The time is shown exactly as stored, without the user's date format that GetStatus
            // applies.
            const std::string stored = Work1->fieldbyname("app_datetime").AsString();
            result = "This transaction has been " + ShownStatusWord(G(), code) + " by " +
                     GetUserNickNames(Quoted(Work1->fieldbyname("updusername").AsString()), 0) + " on " +
                     stored + ".";
        }
    }
    Work1->close();
    return result;
}

// Reuses and closes Work2, so a caller must not be in the middle of reading it. An unknown user,
// or a qousers table without a roletype column, counts as not being a customer.
bool TWorkflowRuntime::IsCustomerUser() {
    Work2->close();
    SetStatement(*Work2, "select * from qousers where username = " + Quoted(G().username));
    Work2->open();
    bool result = false;
    if (!Work2->isempty()) {
        TXField* f = Work2->findfield("roletype");
        result = f && LowerCase(f->AsString()) == "customer";
    }
    Work2->close();
    return result;
}

// The caller owns the returned dataset, which is already open. Ownership is released only after
// open() succeeds, so an exception there does not leak it.
TXDS* TWorkflowRuntime::GetViewHistoryCDS(const std::string& transid, const std::string& recordid) {
    std::unique_ptr<TXDS> ds = NewXDS();
    SetStatement(*ds, ViewHistorySQL(DbKind(), Schema + transid + "WORKFLOW", recordid));
    ds->open();
    return ds.release();
}

TXMLDocument TWorkflowRuntime::SendHistory(const std::string& transid, const std::string& recordid) {
    TXMLDocument result = TXMLDocument::FromXML("<root></root>");
    if (!Active) return result;
    Work2->close();
    // Work2 takes ownership of the new dataset and destroys its former one, so references to the
    // old object or its fields become invalid. The history dataset is still open when the method
    // returns.
    Work2.reset(GetViewHistoryCDS(transid, recordid));
    const std::vector<std::string> columns = Work2->Fields();
    TXMLNode root = result.DocumentElement();
    for (Work2->first(); !Work2->eof(); Work2->next()) {
        TXMLNode row = root.AddChild("row");
        for (const std::string& column : columns) {
            // Element names are the view's, whatever letter case the server gives its column names.
            std::string element = column;
            for (const char* name : {"LevelNo", "DateTime", "Username", "Status", "Comments"})
                if (SameText(column, name)) element = name;
            TXField& f = Work2->fieldbyname(column);
            // An empty date stays empty instead of being formatted as a date. With a nickname
            // query the login follows in brackets, for example "Ann(ann01)", so the user can still
            // be identified.
            std::string text;
            if (SameText(column, "datetime"))
                text = f.AsString().empty() ? std::string() : ShownDateTime(G(), f.AsDateTime());
            else if (SameText(column, "username"))
                text = HasNickNameQuery(unode)
                           ? GetUserNickNames(Quoted(f.AsString()), 0) + "(" + f.AsString() + ")"
                           : f.AsString();
            else
                text = f.AsString();
            row.AddChild(element).SetText(text);
        }
        Trace("CDS Value : " + row.Xml());
    }
    return result;
}
