// Roles to users: the users of roles in force today, the application's own role query, the narrowing by
// identity fields and reporting chains, and display names.
#include "transactions/uWorkFlowRuntime.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Whether an identity name is a column of QoUsers (and, but for ReportingTo, of Qotasks): "Custom" names
// the application's role query, and a name that is no identifier never becomes a column name.
bool IsIdentityColumn(const std::string& name) {
    return name != "Custom" && IsValidIdent(name);
}

// The text of column i of the current row.
std::string ColumnText(TXDS& ds, int i) {
    return ds.fieldbyname(ds.Fields().at(static_cast<size_t>(i))).AsString();
}

}  // namespace

// The quoted items of a comma list joined by ","; "''" (or empty) when the list has none.
static std::string QuotedList(TGeneralFunctions& g, const std::string& roles, bool emptyAsBlank) {
    // GetNthString counts from 1 and the first empty item ends the loop, so the roles Mgr,Clerk
    // become 'Mgr','Clerk'.
    std::string out;
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(roles, i);
        if (item.empty()) break;
        if (!out.empty()) out += ",";
        out += QuotedStr(item);
    }
    // A blank literal keeps a condition such as "in ('')" valid SQL that matches no named role,
    // where "in ()" would be a syntax error.
    if (out.empty() && emptyAsBlank) out = "''";
    return out;
}

// Binds every parameter but `skip` to the parser variable of its name, typed as the parser holds it.
void TWorkflowRuntime::BindParserValues(TXDS& ds, const std::string& skip) {
    TStringList& names = ds.GetParamNames();
    for (int i = 0; i < names.Count(); ++i) {
        // The skipped parameter is one the caller has bound already; binding it here would
        // overwrite that value with the parser's.
        if (!skip.empty() && SameText(names[i], skip)) continue;
        const std::string value = ParserValue(names[i]);
        // The type is read straight after the value, before another lookup can change it. Without
        // a parser, or with no type known, the parameter is bound as 'c'.
        std::string type = Parser ? Parser->LastVarType() : std::string();
        if (type.empty()) type = 'c';
        ds.AssignParam(i, value, type);
    }
}

// Fills Users with the distinct users of the given roles, from the application's query or from
// QOUSERLEVELGROUPS. With CollectRoles it also rebuilds WRoles from the groups found. It runs on
// Work2, so a caller must not be reading from that dataset.
void TWorkflowRuntime::GetRoleUsers(const std::string& Roles, TStringList& Users, bool CollectRoles) {
    ApprovedByDelegatedUser = false;
    CustomList = false;
    Users.Clear();
    TGeneralFunctions& g = G();
    const std::string quoted = QuotedList(g, Roles, true);
    Work2->close();
    // The application's query is used only when m_workflow exists and the identification list
    // names "custom"; either one alone falls back to the standard query.
    if (g.IsAppVar("m_workflow") && TWorkflowRuntime::ListHas(identifylist, "custom")) {
        // The role list goes in as text because one bound parameter cannot stand for several
        // quoted items. Replacing :to_role first also means that "(:to_role)" is already a
        // finished list when ReplaceListParams looks for the "(:name)" forms left over.
        std::string sql = StringReplace(ParserValue("m_workflow"), ":to_role", quoted, rfReplaceAll);
        sql = ReplaceListParams(sql, quoted);
        Work2->SetSqlText(sql);
        BindParserValues(*Work2, "");
        CustomList = true;
    } else {
        // A null start or end date leaves that side of the membership open, and a user whose
        // ActFlag is null or blank counts as active.
        std::string sql =
            "Select a.username,a.usergroup from QOUSERLEVELGROUPS a, QoUsers b WHERE  a.username = "
            "b.Username and (" +
            Lower() + "(b.ActFlag) = 't' or (b.ActFlag is null) or (b.ActFlag = '')) and  (a.usergroup in (" +
            quoted + ")) and " + "((startdate is not null and :todate >= startdate) or (startdate is null))" +
            " and ((enddate is not null and :todate <= enddate) or (enddate is null))";
        for (int i = 0; i < identifylist.Count(); ++i) {
            const std::string kind = Trim(LowerCase(identifylist[i]));
            if (kind == "reportingto" || kind == "custom") continue;
            // The kind becomes a column name: only a plain identifier gets that far.
            if (!IsValidIdent(kind) || !Qopro->FieldFound(kind, "QoUsers")) continue;
            // Each kind becomes an equality test on a parameter of the same name: a kind "branch"
            // adds "branch= :branch", whose value BindParserValues supplies below.
            sql += " and " + kind + "= :" + kind;
        }
        Work2->SetSqlText(sql);
        BindServerDate(*Work2, "todate");
        BindParserValues(*Work2, "todate");
    }
    Work2->open();
    // Roles has been copied into the SQL by now and is not read again, so a caller may pass WRoles
    // itself as the argument.
    if (CollectRoles) WRoles.clear();
    for (Work2->first(); !Work2->eof(); Work2->next()) {
        const std::string user = Work2->fieldbyname("username").AsString();
        // A user who holds two of the roles comes back in two rows but is listed once.
        if (!TWorkflowRuntime::ListHas(Users, user)) Users.Add(user);
        if (CollectRoles) {
            const std::string role = Work2->fieldbyname("usergroup").AsString();
            // Each new role is added with a comma in front, so groups A, B, A give ",A,B"; the
            // leading comma is dropped after the loop.
            if (!TWorkflowRuntime::InCommaList(role, WRoles)) WRoles += "," + role;
        }
    }
    if (CollectRoles && !WRoles.empty() && WRoles[0] == ',') WRoles.erase(0, 1);
    Work2->close();
    // Delegation is applied only on a mandatory level and once per arming: the flag is cleared
    // here and UpdatePrimaryTable sets it again for the next record.
    if (bMndtry && !DelegatedUsers.empty() && ChkDelegateUser) {
        ApplyDelegatorApproval(Users, CollectRoles);
        ChkDelegateUser = false;
    }
}

// Hands Roles back unchanged unless the application's query applies; otherwise returns the
// distinct user groups of its rows, which may be an empty string. CustomList tells the caller
// which case it was, and UpdatePrimaryTable uses it to decide whether to move on a level.
std::string TWorkflowRuntime::GetCustomRoles(const std::string& Roles) {
    CustomList = false;
    TGeneralFunctions& g = G();
    const std::string quoted = QuotedList(g, Roles, false);
    if (!g.IsAppVar("m_workflow") || !TWorkflowRuntime::ListHas(identifylist, "custom")) return Roles;
    Work2->close();
    std::string sql = StringReplace(ParserValue("m_workflow"), ":to_role", quoted, rfReplaceAll);
    Work2->SetSqlText(ReplaceListParams(sql, quoted));
    BindParserValues(*Work2, "");
    CustomList = true;
    Work2->open();
    std::string result;
    for (Work2->first(); !Work2->eof(); Work2->next()) {
        const std::string role = Work2->fieldbyname("usergroup").AsString();
        if (!TWorkflowRuntime::InCommaList(role, result)) result += "," + role;
    }
    Work2->close();
    if (!result.empty()) result.erase(0, 1);
    return result;
}

// Narrows Users in place and adds one FldData record for each user kept, in the same order as the
// list. Mode "return" turns the reporting relation round.
void TWorkflowRuntime::MatchUsersByIdentity(TStringList& Users, const std::string& User,
                                            const TStringList& Kinds, const std::string& Mode) {
    ClearUserFldData();
    // One kind with a non-blank parser value is enough to hand the whole job to
    // FilterUsersByReporting; the comparison of stored columns below is for when none has a value.
    for (int i = 0; i < Kinds.Count(); ++i)
        if (!Trim(ParserValue(Kinds[i])).empty()) {
            FilterUsersByReporting(Users, User, Kinds, Mode);
            return;
        }
    TStringList copy;
    copy.Assign(Users);
    Users.Clear();
    std::string own, candidate;
    // Builds two column lists that line up position by position. For Branch and ReportingTo, own
    // is "Branch,ReportingTo" and candidate is "Branch,username", so a candidate's name is set
    // against the user's superior.
    for (int i = 0; i < slUserId.Count(); ++i) {
        const std::string& name = slUserId[i];
        if (!IsIdentityColumn(name)) continue;
        own += (own.empty() ? "" : ",") + name;
        candidate +=
            (candidate.empty() ? "" : ",") + (name == "ReportingTo" ? std::string("username") : name);
    }
    // With no usable identity column the list comes back empty, not unfiltered.
    if (own.empty()) return;
    if (SameText(Mode, "return")) std::swap(own, candidate);
    for (int i = 0; i < copy.Count(); ++i) {
        const std::string c = copy[i];
        // Must come before the query below is set up, because GetReportingTo uses Work2 as well
        // and closes it.
        const std::string rt = GetReportingTo(c);
        Work2->close();
        // UNION drops duplicate rows, so equal rows collapse into one. If the candidate meera is
        // in North and the user is in North reporting to meera, both halves give (North, meera)
        // and one row remains: a match.
        Work2->SetSqlText("select " + candidate + " from Qousers where username=" + Quoted(c) + " union " +
                          "select " + own + " from Qousers where username=" + Quoted(User));
        Work2->open();
        int rows = 0;
        for (Work2->first(); !Work2->eof(); Work2->next()) ++rows;
        // A candidate who reports to nobody is kept as soon as a row comes back; the others need
        // the two halves to be equal.
        const bool fits = rt.empty() ? rows > 0 : rows == 1;
        if (fits) {
            Users.Add(c);
            auto rec = std::make_unique<TUserFldData>();
            // Counting the rows ran the dataset to its end, so it has to go back before the
            // columns are read.
            Work2->first();
            int col = 0;
            for (int k = 0; k < slUserId.Count(); ++k) {
                if (!IsIdentityColumn(slUserId[k])) continue;
                if (slUserId[k] != "ReportingTo")
                    rec->FldData.Add(slUserId[k] + "=" + ColumnText(*Work2, col));
                // ReportingTo was selected but is not stored, so the column position still
                // advances for it; names that never reached the select are skipped without
                // advancing.
                ++col;
            }
            FldData.push_back(std::move(rec));
        }
        Work2->close();
    }
}

// Runs one query per candidate, joins a condition for every kind with "and", and keeps the
// candidate if a row is left. FldData is added to, not cleared; MatchUsersByIdentity clears it
// beforehand.
void TWorkflowRuntime::FilterUsersByReporting(TStringList& Users, const std::string& User,
                                              const TStringList& Kinds, const std::string& Mode) {
    TStringList copy;
    copy.Assign(Users);
    Users.Clear();
    std::unique_ptr<TXDS> q = NewXDS();
    const std::string kind = DbKind();
    const bool ret = SameText(Mode, "return");
    for (int i = 0; i < copy.Count(); ++i) {
        const std::string c = copy[i];
        std::string ref = User, sel = c;
        // Normally the candidate's row is tested against the superior named in User's row. In
        // return mode User's row is tested against the superior named in the candidate's row.
        if (ret) std::swap(ref, sel);
        std::string sql = "select * from Qousers where username=" + Quoted(sel);
        for (int j = 0; j < Kinds.Count(); ++j) {
            const std::string k = Trim(Kinds[j]);
            if (!IsValidIdent(k)) continue;  // becomes a column name
            const std::string v = ParserValue(k);
            if (k == "ReportingTo") {
                if (kind == "ms sql")
                    sql += " and ','+username+',' like (select '%,'+" + k +
                           "+',%' from qousers where username =" + Quoted(ref) + ")";
                else if (kind == "mysql" || kind == "postgre")
                    sql += " and concat(',',username,',') like (select concat('%,'," + k +
                           ",',%') from qousers where username =" + Quoted(ref) + ")";
                else
                    sql += " and ','||username||',' like (select '%,'||" + k +
                           "||',%' from qousers where username =" + Quoted(ref) + ")";
            } else {
                // In return mode the query starts from User's row, but a plain column has to be
                // checked on the candidate. At j == 0 no condition has been added yet, so starting
                // the text again loses nothing.
                if (ret && j == 0) sql = "select * from Qousers where username=" + Quoted(c);
                // The column is treated as a comma list and wrapped in commas so that whole items
                // match: "N,S" contains S, but "N,SE" does not.
                if (kind == "ms sql")
                    sql += " and ','+" + k + "+',' like '%,'+" + Quoted(v) + "+',%'";
                else if (kind == "mysql" || kind == "postgre")
                    sql += " and concat(','," + k + ",',') like concat('%,'," + Quoted(v) + ",',%')";
                else
                    sql += " and ','||" + k + "||',' like '%,'||" + Quoted(v) + "||',%'";
            }
        }
        q->close();
        q->SetSqlText(sql);
        q->open();
        if (!q->isempty()) {
            Users.Add(c);
            auto rec = std::make_unique<TUserFldData>();
            // The record holds the parser's values, whereas MatchUsersByIdentity stores the values
            // read from the database.
            for (int k = 0; k < slUserId.Count(); ++k)
                if (slUserId[k] != "ReportingTo" && IsIdentityColumn(slUserId[k]))
                    rec->FldData.Add(slUserId[k] + "=" + ParserValue(slUserId[k]));
            FldData.push_back(std::move(rec));
        }
        q->close();
    }
}

// Gives an empty string both for an unknown user and for one without a superior. It closes Work2
// on entry and on exit.
std::string TWorkflowRuntime::GetReportingTo(const std::string& User) {
    Work2->close();
    Work2->SetSqlText("Select reportingto from qousers where username = " + Quoted(User));
    Work2->open();
    const std::string r = Work2->isempty() ? std::string() : Work2->fieldbyname("reportingto").AsString();
    Work2->close();
    return r;
}

bool TWorkflowRuntime::UserExists(const std::string& User) {
    Work1->close();
    Work1->SetSqlText("select username from qousers where username=" + Quoted(User));
    Work1->open();
    const bool found = !Work1->isempty();
    Work1->close();
    return found;
}

void TWorkflowRuntime::ClearUserFldData() {
    FldData.clear();
}

// Every identity name gets an entry, with an empty value when the node or its child is missing, so
// records built here share the same names and order.
void TWorkflowRuntime::AddToUserFldList(const TXMLNode& tnode) {
    auto rec = std::make_unique<TUserFldData>();
    for (int i = 0; i < slUserId.Count(); ++i) {
        const std::string& name = slUserId[i];
        if (name == "ReportingTo" || name == "Custom") continue;
        const TXMLNode child = tnode.IsNull() ? TXMLNode() : tnode.FindNode(name);
        rec->FldData.Add(name + "=" + (child.IsNull() ? std::string() : child.NodeValue()));
    }
    FldData.push_back(std::move(rec));
}

// Users goes into the query text as it stands, so its items must already be quoted. Without a
// query, or when no row is found, the result is the plain user names with the quotes removed.
std::string TWorkflowRuntime::GetUserNickNames(const std::string& Users, int MaxCount) {
    NickNameList.Clear();
    const std::string query = unode.IsNull() ? std::string() : Trim(unode.NodeValue());
    const std::string plain = StringReplace(Users, "'", "", rfReplaceAll);
    if (query.empty()) return plain;
    std::unique_ptr<TXDS> q = NewXDS();
    q->SetSqlText(ReplaceListParams(query, Users));
    q->open();
    if (q->isempty()) return plain;
    std::string result;
    const bool pairs = q->Fields().size() > 1;
    int row = 1;
    for (q->first(); !q->eof(); q->next(), ++row) {
        const std::string display = ColumnText(*q, 0);
        // MaxCount limits only the returned text, and 0 means no limit. With MaxCount 2 and three
        // rows the text has two names, while a two-column query still puts three pairs into
        // NickNameList.
        if (MaxCount == 0 || MaxCount >= row) result += display + ",";
        if (pairs) NickNameList.Add(ColumnText(*q, 1) + "=" + display);
    }
    if (!result.empty()) result.pop_back();
    return result;
}

// Compares without regard to case and skips empty items, so an empty Items gives true. The commas
// around both sides force whole names: "hr" is not found in "hrd,sales".
bool TWorkflowRuntime::AllRolesIn(const std::string& List, const std::string& Items) {
    const std::string list = "," + LowerCase(List) + ",";
    const std::string items = LowerCase(Items);
    size_t start = 0;
    while (start <= items.size()) {
        size_t end = items.find(',', start);
        if (end == std::string::npos) end = items.size();
        const std::string x = items.substr(start, end - start);
        if (!x.empty() && list.find("," + x + ",") == std::string::npos) return false;
        start = end + 1;
    }
    return true;
}

// Every "(:name)" receives the same list, whatever the name; a parameter without the bracket
// directly before it stays for binding. With 'A','B', "g in (:r) and d=:d" becomes "g in ('A','B')
// and d=:d".
std::string TWorkflowRuntime::ReplaceListParams(const std::string& Sql, const std::string& List) {
    std::string s = Sql;
    size_t from = 0;  // the scan goes on after the text it inserted
    for (;;) {
        const size_t p = s.find("(:", from);
        if (p == std::string::npos) break;
        const size_t q = s.find(')', p + 2);
        if (q == std::string::npos) break;
        const std::string name = s.substr(p + 2, q - p - 2);
        std::string replacement = "(" + List + ")";
        // An empty list becomes a single blank item so that the SQL stays valid.
        if (replacement == "()") replacement = "(' ')";
        Trace(name + " = " + replacement);
        s.replace(p, q - p + 1, replacement);
        from = p + replacement.size();
    }
    return s;
}
