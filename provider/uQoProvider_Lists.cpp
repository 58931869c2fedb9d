// The paged user, role and responsibility lists of the user administration, and the provider's page
// rewrite of a select.
#include "provider/uQoProvider.h"

#include "foundation/DbKinds.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace qosql {

std::string PaginateSql(const std::string& kindIn, const std::string& s, int p, int n) {
    if (p == 0) return s;
    const std::string kind = LowerCase(kindIn);
    const int64_t P = p, N = n;
    if (kind == "oracle")
        return "select  *  from (select  a.* , rownum qornum  from ( " + s +
               " )a  where rownum <= " + IntToStr(P * N) + " ) where qornum  >= " + IntToStr(P * N - N + 1);
    if (IsMySqlDialect(kind) || kind == "postgre")
        return P == 1 ? s + " LIMIT " + IntToStr(N)
                      : s + " LIMIT " + IntToStr(N) + " OFFSET " + IntToStr(P * N - N);
    if (kind != "ms sql") return s;
    std::string t = LowerCase(Trim(s));
    const size_t at = t.find("order by");
    if (at == std::string::npos) return s;
    const std::string order = t.substr(at);
    t = t.substr(0, at);
    std::string key = Trim(order.substr(order.find("by") + 2));
    std::vector<std::string> extras;
    std::string sort;
    auto cut = [](std::string qualified) {
        const size_t dot = qualified.find('.');
        return dot == std::string::npos ? qualified : qualified.substr(dot + 1);
    };
    if (key.find(',') == std::string::npos) {
        std::string direction;
        const size_t blank = key.find(' ');
        if (blank != std::string::npos) {
            direction = key.substr(blank);
            key = key.substr(0, blank);
        }
        if (t.find(key) == std::string::npos) extras.push_back(key);
        sort = cut(key) + " " + direction;
    } else {
        std::vector<std::string> items;
        for (const std::string& item : SplitString(key, ",")) {
            // A column the select lacks is added without its direction.
            std::string column = Trim(item);
            column = column.substr(0, column.find(' '));
            if (t.find(column) == std::string::npos) extras.push_back(column);
            items.push_back(cut(item));
        }
        sort = JoinStrings(items, ",");
        while (key.find(',') != std::string::npos) key.erase(0, key.find(',') + 2);
        const size_t blank = key.find(' ');
        // The last key's direction, unless its item already carries it.
        if (blank != std::string::npos && !EndsStr(key.substr(blank), sort)) sort += " " + key.substr(blank);
    }
    if (t.find("distinct") == std::string::npos && !extras.empty()) {
        std::string add;
        for (const std::string& e : extras) add += "," + e;
        const size_t from = t.find("from");
        if (from != std::string::npos) t.insert(from, add + "  ");
    }
    return "select * from (select row_number() over ( " + std::string(" order by ") + sort +
           " ) as qornum, * from ( " + t + ") as abc  ) xy  where qornum between " + IntToStr(P * N - N + 1) +
           " and " + IntToStr(P * N) + " order by qornum";
}

}  // namespace qosql

std::string TQoProvider::PaginateSql(const std::string& s) {
    return qosql::PaginateSql(Kind(), s, G().pagination_pageno, G().pagination_pagesize);
}

namespace {

std::string Pattern(const std::string& item) {
    return QuotedStr("%" + LowerCase(item) + "%");
}

}  // namespace

std::vector<std::string> TQoProvider::SearchItems(const std::string& input) {
    std::vector<std::string> items;
    for (int n = 1;; ++n) {
        const std::string item = G().GetNthString(input + ",", n);
        if (item.empty()) break;
        items.push_back(item);
    }
    return items;
}

std::string TQoProvider::LikeAny(const std::string& column, const std::vector<std::string>& items) {
    std::vector<std::string> conds;
    for (const std::string& i : items) conds.push_back(Lower() + "(" + column + ") like " + Pattern(i));
    return JoinStrings(conds, " or ");
}

std::vector<std::string> TQoProvider::QuotedColumn(const std::string& sql, const std::string& column) {
    x->close();
    SetStatement(*x, sql);
    x->open();
    std::vector<std::string> values;
    for (x->first(); !x->eof(); x->next()) values.push_back(QuotedStr(x->fieldbyname(column).AsString()));
    x->close();
    return values;
}

std::vector<std::string> TQoProvider::CaptionRoles(const std::string& table, const std::string& input,
                                                   const std::string& letter) {
    const std::vector<std::string> found = QuotedColumn(
        "select name from " + table + " where " + LikeAny("caption", SearchItems(input)), "name");
    if (found.empty()) return {};
    std::vector<std::string> roles;
    for (const std::string& r : QuotedColumn(
             "select rname from qouseraccess where " + std::string(" sname in (") + JoinStrings(found, ",") +
                 ") and stype = '" + letter + "'" + " order by " + Lower() + "(rname)",
             "rname"))
        roles.push_back(DequotedStr(r));
    return roles;
}

void TQoProvider::CountRows(const std::string& sql) {
    Trace("Pagination page no " + IntToStr(G().pagination_pageno));
    if (G().pagination_pageno != 1) return;
    x->close();
    SetStatement(*x, dbm->ChangeSqlForPagination(sql, true));
    x->open();
    if (!x->isempty()) {
        x->first();
        G().pagination_totalrows = StrToIntDef(x->fieldbyname("recno").AsString(), 0);
    }
    x->close();
}

std::string TQoProvider::ActiveCondition(const std::string& active) {
    return Lower() + "(" + G().SqlNull + "(actflag,'y')) = " + QuotedStr(LowerCase(active));
}

// The captions of `sql`'s rows (at most `limit`), each followed by ", ", the last comma dropped.
std::string TQoProvider::JoinedColumn(const std::string& sql, const std::string& column, int limit) {
    q->close();
    SetStatement(*q, sql);
    q->open();
    std::string text;
    int n = 0;
    for (q->first(); !q->eof() && n < limit; q->next(), ++n) text += q->fieldbyname(column).AsString() + ", ";
    q->close();
    if (!text.empty()) text.erase(text.size() - 2, 1);
    return text;
}

namespace {

// Adds `alt` to the alternatives of a list filter.
void Or(std::string& filter, const std::string& alt) {
    filter = filter.empty() ? alt : filter + " or " + alt;
}

}  // namespace

void TQoProvider::OpenListPage(const std::string& select, const std::string& table, const std::string& key,
                               const std::string& excluded, const std::string& filter,
                               const std::string& active) {
    const std::string L = Lower();
    const std::string other = L + "(" + key + ") <> " + QuotedStr(excluded);
    std::string cond = filter.empty() ? " where " + other : " where (" + filter + ") and " + other;
    if (!active.empty()) cond += " and " + ActiveCondition(active);
    const std::string order = " order by " + L + "(" + key + ")";
    CountRows("select " + key + " from " + table + " " + cond + order);
    x->close();
    SetStatement(*x, dbm->ChangeSqlForPagination(select + cond + order, false));
    x->open();
}

void TQoProvider::SetTotalRows(platform::TXMLNode root, bool any) {
    if (G().pagination_totalrows > 0 && any)
        root.SetAttribute("totalrows", IntToStr(G().pagination_totalrows));
}

platform::TXMLDocument TQoProvider::GetUsersList(const std::string& user, const std::string& roles,
                                                 const std::string& active, const std::string& resp,
                                                 const std::string& page, const std::string& structs) {
    x->close();
    x->setbuffered(true);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    std::string filter;
    auto usersOf = [&](const std::string& where) {
        const std::vector<std::string> users =
            QuotedColumn("select username from QOUSERLEVELGROUPS where " + where, "username");
        if (!users.empty()) Or(filter, " username in (" + JoinStrings(users, ",") + ")");
    };
    // The users of the groups that hold any of `rs`.
    auto usersOfRoles = [&](const std::vector<std::string>& rs) {
        if (rs.empty()) return;
        const std::vector<std::string> groups =
            QuotedColumn("select groupname from qousergroups where " + LikeAny("userroles", rs), "groupname");
        if (!groups.empty()) usersOf(" usergroup in (" + JoinStrings(groups, ",") + ")");
    };
    const bool filtered =
        !user.empty() || !roles.empty() || !resp.empty() || !page.empty() || !structs.empty();
    std::string base = "select username,email , actflag from qousers ";
    if (filtered) {
        if (!user.empty()) Or(filter, Lower() + "(username) like " + Pattern(user));
        if (!roles.empty()) usersOf(" " + LikeAny("usergroup", SearchItems(roles)));
        if (!resp.empty()) usersOfRoles(SearchItems(resp));
        if (!page.empty()) usersOfRoles(CaptionRoles("qopages", page, "p"));
        if (!structs.empty()) usersOfRoles(CaptionRoles("tstructs", structs, "t"));
        if (filter.empty()) return doc;
        base = "select username,email,actflag from qousers ";
    }
    OpenListPage(base, "qousers", "username", "admin", filter, active);
    struct Row {
        std::string name, act, email;
    };
    std::vector<Row> rows;
    for (x->first(); !x->eof(); x->next()) {
        Row r;
        r.name = x->fieldbyname("username").AsString();
        r.act = x->fieldbyname("actflag").AsString();
        r.email = x->fieldbyname("email").AsString();
        rows.push_back(std::move(r));
    }
    x->close();
    TXMLNode root = doc.DocumentElement();
    for (const Row& r : rows) {
        TXMLNode row = root.AddChild("row");
        row.AddChild("users").SetText(r.name);
        row.AddChild("res");
        row.AddChild("act").SetText(r.act.empty() ? "Y" : r.act);
        row.AddChild("email").SetText(r.email);
        row.AddChild("roles").SetText(
            r.name.empty() ? std::string()
                           : JoinedColumn("select usergroup from QOUSERLEVELGROUPS where username = " +
                                              QuotedStr(r.name),
                                          "usergroup", MaxInt));
    }
    SetTotalRows(root, !rows.empty());
    return doc;
}

platform::TXMLDocument TQoProvider::GetRolesList(const std::string& roles, const std::string& active,
                                                 const std::string& resp, const std::string& page,
                                                 const std::string& structs) {
    x->close();
    x->setbuffered(true);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    std::string filter;
    auto holding = [&](const std::vector<std::string>& rs) {
        if (!rs.empty()) Or(filter, LikeAny("userroles", rs));
    };
    const bool filtered = !roles.empty() || !resp.empty() || !page.empty() || !structs.empty();
    std::string base = "select groupname,userroles,actflag from qousergroups ";
    if (filtered) {
        if (!roles.empty()) Or(filter, Lower() + "(groupname) like " + Pattern(roles));
        if (!resp.empty()) Or(filter, LikeAny("userroles", SearchItems(resp)));
        if (!page.empty()) holding(CaptionRoles("qopages", page, "p"));
        if (!structs.empty()) holding(CaptionRoles("tstructs", structs, "t"));
        if (filter.empty()) return doc;
        base = "select  groupname,userroles,actflag from qousergroups ";
    }
    OpenListPage(base, "qousergroups", "groupname", "default", filter, active);
    TXMLNode root = doc.DocumentElement();
    int n = 0;
    for (x->first(); !x->eof(); x->next(), ++n) {
        TXMLNode row = root.AddChild("row");
        row.AddChild("roles").SetText(x->fieldbyname("groupname").AsString());
        row.AddChild("res").SetText(x->fieldbyname("userroles").AsString());
        const std::string act = x->fieldbyname("actflag").AsString();
        row.AddChild("act").SetText(act.empty() ? "Y" : act);
    }
    x->close();
    SetTotalRows(root, n > 0);
    return doc;
}

platform::TXMLDocument TQoProvider::GetResponsibilityList(const std::string& resp, const std::string& active,
                                                          const std::string& page,
                                                          const std::string& structs) {
    x->close();
    x->setbuffered(true);
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    const std::string L = Lower();
    std::string filter;
    if (!resp.empty()) filter = L + "(rname) like " + Pattern(resp);
    auto sections = [&](const std::string& table, const std::string& input, const std::string& letter) {
        const std::vector<std::string> names = QuotedColumn(
            "select name from " + table + " where " + LikeAny("caption", SearchItems(input)), "name");
        if (names.empty()) return;
        const std::string in = "(sname in (" + JoinStrings(names, ",") + ") and stype = '" + letter + "')";
        filter += filter.empty() ? " " + in : " or " + in + (letter == "p" ? " " : "");
    };
    if (!page.empty()) sections("qopages", page, "p");
    if (!structs.empty()) sections("tstructs", structs, "t");
    const bool filtered = !resp.empty() || !page.empty() || !structs.empty();
    if (filtered && filter.empty()) return doc;
    std::string cond;
    if (!filter.empty()) cond = " where (" + filter + ")";
    if (!active.empty()) cond += (cond.empty() ? " where " : " and ") + ActiveCondition(active);
    // Grouped rather than distinct, so that every kind accepts the order by the lower-cased name.
    CountRows(cond.empty()
                  ? "select distinct rname from qouseraccess order by rname"
                  : "select rname from qouseraccess " + cond + " group by rname order by " + L + "(rname)");
    // The page of role names, in a fixed order so that pages neither repeat nor skip a role.
    const std::vector<std::string> names = QuotedColumn(
        PaginateSql("select distinct rname from qouseraccess " + cond + " order by rname"), "rname");
    std::string list = "''";
    for (const std::string& n : names) list += "," + n;
    cond = cond.empty() ? " where rname in ( " + list + ")" : cond + " and rname in ( " + list + ")";
    x->close();
    SetStatement(*x, "select rname,sname,actflag,stype from qouseraccess " + cond + "order by " + L +
                         "(rname)," + L + "(stype)," + L + "(sname)");
    x->open();
    struct Access {
        std::string rname, sname, actflag, stype;
    };
    std::vector<Access> rows;
    for (x->first(); !x->eof(); x->next()) {
        Access a;
        a.rname = x->fieldbyname("rname").AsString();
        a.sname = x->fieldbyname("sname").AsString();
        a.actflag = x->fieldbyname("actflag").AsString();
        a.stype = x->fieldbyname("stype").AsString();
        rows.push_back(std::move(a));
    }
    x->close();
    TXMLNode root = doc.DocumentElement();
    SetTotalRows(root, true);
    for (size_t i = 0; i < rows.size();) {
        const std::string role = rows[i].rname;
        std::vector<std::string> pages, forms;
        const std::string act = rows[i].actflag;
        int taken = 0;
        for (; i < rows.size() && rows[i].rname == role; ++i) {
            if (taken++ >= 999) continue;
            if (rows[i].stype == "p") pages.push_back(QuotedStr(rows[i].sname));
            if (rows[i].stype == "t") forms.push_back(QuotedStr(rows[i].sname));
        }
        std::string ar;
        if (!pages.empty())
            ar = JoinedColumn("select caption from qopages where name in (" + JoinStrings(pages, ",") + ")",
                              "caption", 10);
        else if (!forms.empty())
            ar = JoinedColumn("select caption from tstructs where name in (" + JoinStrings(forms, ",") + ")",
                              "caption", 10);
        TXMLNode row = root.AddChild("row");
        row.AddChild("res").SetText(role);
        row.AddChild("ar").SetText(ar);
        row.AddChild("more").SetText("yes");
        row.AddChild("act").SetText(act.empty() ? "Y" : act);
    }
    return doc;
}
