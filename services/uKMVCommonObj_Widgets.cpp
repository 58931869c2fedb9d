// Advanced configurations and dashboard widgets. Widgets are rendered into the session's widget buffer
// jsonwidgetstr: per widget its data rows, its column names and, when asked for, its cache set-up.
//
// Only stored statements run: an SQL widget's select comes from its QO_WIDGET row, a report view's from
// iviewsql, task messages from the session's own select; a request names a widget by its stored id, and a
// select it sends must be the stored one. A widget or report view is served only to a user whose roles
// give access to it (the "default" role sees everything).
#include "services/uKMVCommonObj.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/drivers/SqlParams.h"
#include "data/uXDS.h"
#include "formula/UParse.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// One text serves an id that does not exist, a widget the user has no access to and a select that
// differs from the stored one, so the answer does not tell these cases apart.
constexpr const char* kWidgetNotFound = "Widget not found";

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
    return StringReplace(s, from, to, rfReplaceAll);
}

// A data value or SQL text as the widget buffer holds it.
std::string EscapeWidgetText(std::string s) {
    // The pair goes first so that a CR LF becomes one space; with the single characters handled
    // first it would become two.
    s = ReplaceAll(s, "\r\n", " ");
    s = ReplaceAll(s, "\n", " ");
    s = ReplaceAll(s, "\r", " ");
    // A quote that already has a backslash becomes five backslashes and a placeholder character.
    // The placeholder keeps the next line from escaping that quote a second time, and the line
    // after it turns the placeholder back into a quote. A plain quote takes the short way: say
    // "hi" becomes say \"hi\".
    s = ReplaceAll(s, "\\\"", "\\\\\\\\\\\xC2\xBF");
    s = ReplaceAll(s, "\"", "\\\"");
    s = ReplaceAll(s, "\xC2\xBF", "\"");
    return ReplaceAll(s, "'", "\\'");
}

// Zero and surrounding blanks are accepted, a sign below zero is not: " 12 " passes, "-1", "1a"
// and an empty text fail.
bool IsWholeNumber(const std::string& s) {
    int v = 0;
    return TryStrToInt(Trim(s), v) && v >= 0;
}

}  // namespace

std::string ReplaceXMLEntities(const std::string& text) {
    std::string s = ReplaceAll(text, "&gt;", ">");
    s = ReplaceAll(s, "&lt;", "<");
    // Runs after the two passes above, so "&amp;lt;" ends as the text "&lt;" and does not become a
    // "<".
    s = ReplaceAll(s, "&amp;", "&");
    s = ReplaceAll(s, "&apos;", "'");
    return ReplaceAll(s, "&quot;", "\"");
}

// The two markers that are not XML entities are decoded first, then the entities, so "a &equalto;
// 5 &amp; b" becomes "a = 5 & b".
std::string TKMVCommonObj::ReplaceSepcialCharsInJSON(const std::string& cond) {
    std::string s = ReplaceAll(cond, "&perc;", "%");
    s = ReplaceAll(s, "&equalto;", "=");
    return ReplaceXMLEntities(s);
}

// Blank content is allowed and gives a result with its fields empty, which the callers read as no
// cache set-up and no select. Content that is JSON but not an object throws; GetPageWidgetDetails
// does not catch this, so it reaches that method's caller.
TWidgetContent ReadWidgetContent(const std::string& content) {
    TWidgetContent c;
    if (Trim(content).empty()) return c;
    const TJSONValue json = ParseJSON(content);
    if (!json.is_object()) throw Exception("Widget content is not a JSON object");
    if (const TJSONValue* v = FindPair(json, "cwd")) c.cwd = JSONValueText(*v);
    if (const TJSONValue* v = FindPair(json, "cei")) c.cei = JSONValueText(*v);
    if (const TJSONValue* v = FindPair(json, "sql")) c.sql = JSONValueText(*v);
    return c;
}

// Reads the asks in document order and keeps duplicates. Elements of another name are skipped
// without an error, and a missing node gives an empty list.
std::vector<TWidgetAsk> ReadWidgetRequest(const TXMLNode& wxml) {
    std::vector<TWidgetAsk> asks;
    if (!wxml) return asks;
    for (const TXMLNode& e : wxml.ChildElements()) {
        const std::string kind = e.NodeName();
        if (kind != "widget" && kind != "iview" && kind != "custom__mytsk" && kind != "custom__sql") continue;
        TWidgetAsk a;
        a.kind = kind;
        a.id = Trim(e.InnerText());
        // Decoded and trimmed because GetIndividualWIdDetails compares this text for equality with
        // the stored select, which is trimmed as well.
        a.sqltext = Trim(ReplaceXMLEntities(e.HasAttribute("sqltext") ? e.Attribute("sqltext") : ""));
        const std::string iview = Trim(e.HasAttribute("iviewname") ? e.Attribute("iviewname") : "");
        // The first character of the attribute is a prefix and not part of the name: "iSales"
        // becomes "sales". The lower case matches the lowered columns that the queries compare
        // with.
        a.iname = iview.empty() ? "" : LowerCase(iview.substr(1));
        a.pagesize = Trim(e.HasAttribute("pagesize") ? e.Attribute("pagesize") : "");
        if (a.pagesize.empty()) a.pagesize = "0";
        asks.push_back(a);
    }
    return asks;
}

// Decides access by role. A "widget" is looked up by its number in qo_widget_responsibility; for
// another kind the value itself is the stype to find in QOUSERACCESS, with the name compared in
// lower case. A refusal is a plain false, so each caller must write its own answer.
bool TKMVCommonObj::RolesGrant(const std::string& kind, const std::string& name) {
    TGeneralFunctions& gf = G();
    if (ContainsText(gf.userroles, "default")) return true;
    // The quoted list is built on first use and kept in the session's functions object, so a page
    // with many widgets builds it once.
    if (gf.inuserroles.empty()) MakeInUserRoles();
    // Without a role the query would end in "in ()", which is not valid SQL, so a user without
    // roles is refused here.
    if (gf.inuserroles.empty()) return false;
    std::unique_ptr<TXDS> q;
    if (kind == "widget") {
        if (!IsWholeNumber(name)) return false;
        // The role list is joined into the text because one parameter cannot stand for a list;
        // MakeInUserRoles has already quoted its items. The id is bound as a parameter.
        q = NewQuery(
            "select widget_id from qo_widget_responsibility where widget_id = :w and responsibility in (" +
            gf.inuserroles + ")");
        q->AssignParam(0, Trim(name), "n");
    } else {
        q = NewQuery("SELECT SNAME FROM QOUSERACCESS WHERE RNAME IN (" + gf.inuserroles +
                     ") and stype = :t and " + gf.SQLLower + "(sname) = :n");
        q->AssignParam(0, kind, "c");
        q->AssignParam(1, LowerCase(name), "c");
    }
    q->open();
    const bool granted = !q->isempty();
    q->close();
    if (!granted) Trace("No access to " + kind + " " + name);
    return granted;
}

// Returns the root of a new qoconfig document, or an empty node when access is refused, no row is
// found or an error occurs; the error is only traced. On success XMLDoc is replaced, so whatever
// is still needed from the request must be read before this call.
TXMLNode TKMVCommonObj::GetQop_AdvanceConfigs(const std::string& stype, const std::string& sname) {
    TGeneralFunctions& gf = G();
    TXMLNode answer;
    try {
        if (gf.inuserroles.empty()) MakeInUserRoles();
        // QOUSERACCESS holds the kind as one letter, so "Iview" is checked as "i", while the
        // select below is given the whole lowered word.
        const std::string kind = LowerCase(stype).substr(0, 1);
        if (!RolesGrant(kind, sname)) return answer;
        // The list can be empty even after RolesGrant said yes: for the roles ",default"
        // MakeInUserRoles stops at the empty first item, yet the default role is found. The quoted
        // empty text keeps the IN list valid.
        const std::string roles = gf.inuserroles.empty() ? "''" : gf.inuserroles;
        const std::string cols =
            "A.CONTEXT,A.SFIELD,A.ICOLUMN,A.SBUTTON,A.HLINK,A.PROPS,A.PROPSVAL,A.PROPVALUE2,";
        // Four selects are joined: by role and for all users, each for single structures and for
        // the "ALL" entries, which are returned under the asked name. UNION also folds the repeats
        // that the join with qouserlevelgroups makes, as that table is tied to the user only. The
        // descending APPLYON puts a SINGLE row before the ALL row of the same property.
        const std::string sql =
            "SELECT A.STYPE,A.STRUCTNAME," + cols +
            "'SINGLE' as APPLYON FROM qopstructconfig a, qouserlevelgroups b  WHERE A.USERROLES IN (" +
            roles +
            ") AND B.USERNAME = :uname  AND lower(a.stype) = :structure_type AND A.STRUCTNAME not in('ALL "
            "Reports','ALL Forms')  UNION  SELECT A.STYPE,A.STRUCTNAME," +
            cols + "'SINGLE' as APPLYON FROM qopstructconfig a  WHERE " + gf.SqlNull +
            "(USERROLES, 'ALL') = 'ALL' AND lower(a.stype) = :structure_type AND structname = :sname AND "
            "A.STRUCTNAME not in('ALL Reports','ALL Forms')  UNION  SELECT A.STYPE, :sname STRUCTNAME," +
            cols + "'ALL' as APPLYON FROM qopstructconfig a, qouserlevelgroups b  WHERE A.USERROLES IN (" +
            roles +
            ") AND B.USERNAME = :uname AND lower(a.stype) = :structure_type AND A.STRUCTNAME in('ALL "
            "Reports','ALL Forms')  UNION  SELECT A.STYPE, :sname STRUCTNAME," +
            cols + "'ALL' as APPLYON FROM qopstructconfig a  WHERE " + gf.SqlNull +
            "(USERROLES, 'ALL') = 'ALL' AND lower(a.stype) = :structure_type AND A.STRUCTNAME in('ALL "
            "Reports','ALL Forms') order by STYPE,STRUCTNAME,PROPS,APPLYON DESC";
        auto q = NewBufferedQuery(sql);
        const std::vector<std::string> names = ParamNamesOf(sql);
        // A parameter's value is chosen by its name, so the loop does not depend on the order in
        // which the select mentions them. The name left over for the last branch is sname.
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            if (SameText(names[i], "uname"))
                q->AssignParam(i, gf.username, "c");
            else if (SameText(names[i], "structure_type"))
                q->AssignParam(i, LowerCase(stype), "c");
            else
                q->AssignParam(i, sname, "c");
        }
        q->open();
        if (q->isempty()) {
            q->close();
            return answer;
        }
        XMLDoc = TXMLDocument::FromXML("<qoconfig></qoconfig>");
        TXMLNode root = XMLDoc.DocumentElement();
        const std::vector<std::string> fields = q->Fields();
        for (q->first(); !q->eof(); q->next()) {
            TXMLNode row = root.AddChild("row");
            // Upper case gives the elements the same names whichever case the database driver
            // reports for its columns.
            for (const std::string& f : fields)
                row.AddChild(UpperCase(f)).SetText(q->fieldbyname(f).AsString());
        }
        q->close();
        answer = root;
    } catch (const std::exception& e) {
        Trace(std::string("Error in advance config :  ") + e.what());
        answer = TXMLNode();
    }
    return answer;
}

// Appends one block of rows and column names. With an id it is a whole member, as in
// "7":{"data":[...],"datametaData":[...]}, and with an empty id it starts at "sqldata" without an
// opening brace, so ReopenLastWidget must have run just before. Both forms end in a brace and a
// comma, which later additions rely on. A data set without rows still lists its columns.
void TKMVCommonObj::AddWidgetDataJSON(const std::string& wid, const std::string& metaname, TXDS& ds) {
    TGeneralFunctions& gf = G();
    const std::vector<std::string> fields = ds.Fields();
    std::string rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        std::string row = "[";
        for (const std::string& f : fields) {
            TXField& field = ds.fieldbyname(f);
            // Numbers are written bare and other values in single quotes. Together with the
            // unquoted name key below, this makes the buffer a JavaScript literal that a strict
            // JSON parser would reject.
            if (gf.GetDataType(field.DataType) == "Numeric")
                row += field.AsString() + ",";
            else
                row += Concat("'", EscapeWidgetText(field.AsString()), "',");
        }
        // Each field leaves a comma behind, so the last one is dropped; the test keeps the opening
        // bracket when there are no fields.
        if (row.back() == ',') row.pop_back();
        rows += (rows.empty() ? "" : ",") + row + "]";
    }
    std::string out =
        wid.empty() ? "\"sqldata\":[" + rows + "]," : "\"" + wid + "\":{\"data\":[" + rows + "],";
    out += "\"" + metaname + "\":[";
    for (size_t i = 0; i < fields.size(); ++i)
        out += std::string(i ? "," : "") + "{name:\"" + UpperCase(fields[i]) + "\"}";
    out += "]},";
    // The buffer is changed in one step at the end, so an exception while the rows are read leaves
    // no half-written block from this call.
    jsonwidgetstr += out;
}

// Removes the closing brace of the last member (the buffer's second-to-last character) to add to it.
void TKMVCommonObj::ReopenLastWidget() {
    // Expects a buffer that ends in a brace and a comma: "7":{"data":[]}, becomes "7":{"data":[],
    // and the caller must then add a part that closes the member again. A buffer shorter than two
    // characters is left as it is.
    if (jsonwidgetstr.size() >= 2) jsonwidgetstr.erase(jsonwidgetstr.size() - 2, 1);
}

// Adds the cache settings to the member written last, so it must follow that widget's data. An
// empty cwd means no cache set-up. With "n" only cwd and the select are written; other values also
// get the server time and, when set, cei.
void TKMVCommonObj::AddCacheSetup(const std::string& sql, const std::string& cwd, const std::string& cei) {
    if (cwd.empty()) return;
    auto entry = [](const std::string& name, const std::string& value) {
        return "{\"" + name + "\" : \"" + value + "\"},";
    };
    std::string entries;
    if (LowerCase(cwd) == "n") {
        entries = entry("cwd", cwd) + entry("sqltext", EscapeWidgetText(sql));
    } else {
        // The time is day, month, year, hour and minute without separators: 5 March 2024, 14:07
        // gives 050320241407.
        entries =
            entry("datetime", FormatDateTime("ddmmyyyyhhnn", dbm->GetServerDateTime())) + entry("cwd", cwd);
        if (!cei.empty()) entries += entry("cei", cei);
        entries += entry("sqltext", EscapeWidgetText(sql));
    }
    // Both branches end with the sqltext entry, so there is always a trailing comma to remove.
    entries.pop_back();
    ReopenLastWidget();
    jsonwidgetstr += "\"cache_setup\":[" + entries + "]},";
}

std::vector<std::string> TKMVCommonObj::ParamNamesOf(const std::string& sql) const {
    return db::UniqueParamNames(sql, dbm->Connection->DbType);
}

void TKMVCommonObj::AssignWidgetParams(TXDS& q, const std::string& sql, TEVAL& parser) {
    const std::vector<std::string> names = ParamNamesOf(sql);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // The value must be read before the type, because LastVarType reports on the variable that
        // was read last.
        const std::string value = parser.GetVarValue(names[i]);
        const std::string t = parser.LastVarType();
        // The first letter of the type is used. An empty value is bound as text whatever its type,
        // so that no empty text is passed as a number or a date.
        const std::string type = value.empty() || t.empty() ? "c" : t.substr(0, 1);
        Trace("CDS Param Name : " + names[i]);
        Trace("CDS Param Value : " + value);
        Trace("CDS Param Type : " + type);
        q.AssignParam(i, value, type);
    }
}

// Runs the select on a buffered data set first and, if that throws, once more through
// ExeSqlWidgetDetails on an unbuffered one. Standard exceptions from either attempt are traced and
// go no further, so one failing select does not stop the widgets after it.
void TKMVCommonObj::GetSqlWidgetDetails(const std::string& widsql, const std::string& wgid, TEVAL& parser,
                                        bool customsql_widget, const std::string& ind_wid,
                                        const std::string& cwd, const std::string& cei) {
    Trace("Executing GetSqlWidgetDetails");
    try {
        auto q = NewBufferedQuery(widsql);
        Trace("sql Text : " + widsql);
        Trace("sql params count : " + IntToStr(static_cast<int>(ParamNamesOf(widsql).size())));
        RunSqlWidget(*q, widsql, wgid, parser, customsql_widget, ind_wid, cwd, cei);
    } catch (const std::exception& e) {
        Trace(std::string("Error in SQL Execution : ") + e.what());
        ExeSqlWidgetDetails(widsql, wgid, parser, customsql_widget, ind_wid, cwd, cei);
    }
}

// Runs the select and writes its data: under its own id for a custom widget and one rendered alone, else
// into the member written just before; then the cache set-up.
void TKMVCommonObj::RunSqlWidget(TXDS& q, const std::string& widsql, const std::string& wgid, TEVAL& parser,
                                 bool customsql_widget, const std::string& ind_wid, const std::string& cwd,
                                 const std::string& cei) {
    // Parameters have to be set before the open. Until the open succeeds the buffer is untouched,
    // so a select that the database refuses can be tried again without leaving traces.
    AssignWidgetParams(q, widsql, parser);
    q.open();
    if (customsql_widget || ind_wid == "ind") {
        AddWidgetDataJSON(wgid, "sqlmetaData", q);
    } else {
        // For a page's widget the member just written holds its QO_WIDGET row. It is reopened and
        // the select's rows go in beside it, giving "data", "datametaData", "sqldata" and
        // "sqlmetaData" under one id.
        ReopenLastWidget();
        AddWidgetDataJSON("", "sqlmetaData", q);
    }
    q.close();
    AddCacheSetup(widsql, cwd, cei);
}

// The second and last attempt. If it fails too, the error is only traced, and no error entry is
// written for the widget.
void TKMVCommonObj::ExeSqlWidgetDetails(const std::string& widsql, const std::string& wgid, TEVAL& parser,
                                        bool customsql_widget, const std::string& ind_wid,
                                        const std::string& cwd, const std::string& cei) {
    Trace("ExeSqlWidgetDetails Starts ");
    try {
        auto q = NewQuery(widsql);
        RunSqlWidget(*q, widsql, wgid, parser, customsql_widget, ind_wid, cwd, cei);
    } catch (const std::exception& e) {
        Trace(std::string("Error in SQL Execution : ") + e.what());
    }
    Trace("ExeSqlWidgetDetails Ends ");
}

// Writes the report's rows, then its hyperlinks and cache settings into the same member. Unlike
// the SQL widgets there is no second attempt, and an exception passes to the caller.
void TKMVCommonObj::GetIviewWidgetDetails(const std::string& sql, const std::string& wid,
                                          const std::string& iname, TEVAL& parser, const std::string& cwd,
                                          const std::string& cei) {
    TGeneralFunctions& gf = G();
    auto q = NewBufferedQuery(sql);
    AssignWidgetParams(*q, sql, parser);
    q->open();
    AddWidgetDataJSON(wid, "iviewmetaData", *q);
    q->close();
    // The left join keeps a hyperlink that has no parameter values; one with several values comes
    // back as several rows.
    auto h = NewBufferedQuery(
        "select * from iviewhyplink w Left JOIN IVIEWHYPPARVAL q on q.INAME = w.INAME and q.HYPNAME = "
        "w.HYPNAME  "
        "where " +
        gf.SQLLower + "(w.iname) = :iname order by w.HYPNAME");
    h->AssignParam(0, iname, "c");
    h->open();
    if (!h->isempty()) {
        ReopenLastWidget();
        AddWidgetDataJSON("", "hlmetaData", *h);
    }
    h->close();
    AddCacheSetup(sql, cwd, cei);
}

// Each variant returns the same six columns in the same order, but the first is named reported_by
// for oracle and postgre and fromwhom for the others. The user name is put in as a quoted literal,
// which limits the select to the tasks of the session's own user.
std::string TKMVCommonObj::GetTaskMessagesSQL() {
    const std::string kind = LowerCase(dbm->Connection->DbType);
    const std::string U = QuotedStr(G().username);
    if (kind == "oracle")
        return "select fromwhom as reported_by,TO_CHAR(message) MESSAGE,  to_char(to_date(upddatetime, "
               "'DD/MM/YYYY "
               "HH24:MI:SS'), 'DD/MM/YYYY') created_on, sname, recordid,to_char(dueby, 'DD/MM/YYYY') "
               "due_date from "
               "qotasks where towhom = " +
               U + " and status=1 order by to_date(upddatetime, 'DD/MM/YYYY HH24:MI:SS') desc";
    if (kind == "mysql" || kind == "mariadb")
        return "SELECT fromwhom,convert(message, char(1000)) MESSAGE,convert(date_format(upddatetime, "
               "'%d/%m/%Y "
               "%H:%i:%s'), char(50)) created_on,sname,recordid,convert(date_format(dueby, '%d/%m/%Y "
               "%H:%i:%s'), "
               "char(50)) due_date FROM qotasks WHERE towhom = " +
               U + " AND status = 1 ORDER BY date_format(upddatetime, '%d/%m/%Y %H:%i:%s') DESC";
    if (kind == "ms sql")
        return "select fromwhom, convert(nvarchar(70),(message)) MESSAGE, convert(varchar(10), upddatetime, "
               "103) "
               "created_on, sname, recordid, convert(varchar(10), dueby, 103) due_date from qotasks where "
               "towhom = " +
               U + " AND status = 1 ORDER BY convert(datetime, upddatetime) DESC";
    if (kind == "postgre")
        return "select fromwhom as reported_by,cast(message as text) MESSAGE,  to_char(to_date(upddatetime, "
               "'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY') created_on, sname, recordid,to_char(dueby, "
               "'DD/MM/YYYY') "
               "due_date from qotasks where towhom = " +
               U + " and status = 1 order by to_date(upddatetime, 'DD/MM/YYYY HH24:MI:SS') desc";
    // A database type without a variant gives an empty text, which GetIndividualWIdDetails answers
    // with a refusal.
    return {};
}

// An id that is not a whole number, a missing row and a blank select all give an empty text, so
// callers need to test only for that. The trimming matters for the comparison with a select sent
// by a request.
std::string TKMVCommonObj::StoredWidgetSql(const std::string& id) {
    if (!IsWholeNumber(id)) return {};
    auto q = NewBufferedQuery("SELECT SQLTEXT from QO_WIDGET where widget_id = :w");
    q->AssignParam(0, Trim(id), "n");
    q->open();
    std::string sql = q->isempty() ? std::string() : Trim(q->fieldbyname("sqltext").AsString());
    q->close();
    return sql;
}

// The name is expected without its one-letter prefix. As with widgets, an empty result stands for
// a missing row or a blank select.
std::string TKMVCommonObj::StoredIviewSql(const std::string& iname) {
    auto q = NewBufferedQuery("select scripttext from iviewsql where " + G().SQLLower + "(iname) = :iname");
    q->AssignParam(0, LowerCase(iname), "c");
    q->open();
    std::string sql = q->isempty() ? std::string() : Trim(q->fieldbyname("scripttext").AsString());
    q->close();
    return sql;
}

void TKMVCommonObj::AddWidgetRefusal(const std::string& id) {
    Trace(std::string(kWidgetNotFound) + " : " + id);
    // The id may come straight from a request, so it is quoted by JSONQuote. The member ends like
    // the data members, as in "12":{"error":"Widget not found"}, so the next one can follow.
    jsonwidgetstr += JSONQuote(id) + ":{\"error\":\"" + kWidgetNotFound + "\"},";
}

// Renders the widgets of a page from the open query q, in row order, and closes q at the end. The
// row's widget_id is the key in the buffer, while target names the stored widget or report to
// show.
void TKMVCommonObj::GetPageWidgetDetails(TXDS& q) {
    std::unique_ptr<TEVAL> parser;
    // The parser is created when the first select needs it and is then shared by the remaining
    // widgets of the page.
    auto engine = [&]() -> TEVAL& {
        if (!parser) parser = std::make_unique<TEVAL>(QoProvider.get());
        return *parser;
    };
    for (q.first(); !q.eof(); q.next()) {
        const std::string type = LowerCase(q.fieldbyname("widget_type").AsString());
        const std::string target = q.fieldbyname("target").AsString();
        const std::string wid = q.fieldbyname("widget_id").AsString();
        const std::string content = q.fieldbyname("content").AsString();
        if (type == "widget") {
            // The first six characters are the word before the number: "widget12" gives 12.
            // Turning it into a number and back also drops leading zeros, so the access check and
            // the query use the same id.
            const std::string number = target.size() > 6 ? target.substr(6) : std::string();
            const int n = StrToInt(number);
            if (!RolesGrant("widget", IntToStr(n))) {
                AddWidgetRefusal(wid);
                continue;
            }
            auto w = NewBufferedQuery(
                "SELECT WIDGET_ID,WIDGET_TYPE,SUB_TYPE,TITLE,SQLTEXT,TABLETEXT,ATTRIBUTES,CHARTTYPE from "
                "QO_WIDGET "
                "where widget_id = :w");
            w->AssignParam(0, IntToStr(n), "n");
            w->open();
            w->first();
            const std::string sql = w->isempty() ? std::string() : Trim(w->fieldbyname("sqltext").AsString());
            // This has to come before the select is run, because RunSqlWidget adds its rows to the
            // member written last. A widget with a blank select shows this definition alone.
            AddWidgetDataJSON(wid, "datametaData", *w);
            w->close();
            if (!sql.empty()) {
                const TWidgetContent c = ReadWidgetContent(content);
                GetSqlWidgetDetails(sql, wid, engine(), false, "", c.cwd, c.cei);
            }
        } else if (type == "iview") {
            const std::string iname = target.empty() ? std::string() : LowerCase(target.substr(1));
            if (!RolesGrant("i", iname)) {
                AddWidgetRefusal(wid);
                continue;
            }
            const std::string sql = StoredIviewSql(iname);
            // A report that is granted but has no stored select adds nothing to the buffer, not
            // even a refusal.
            if (!sql.empty()) {
                const TWidgetContent c = ReadWidgetContent(content);
                GetIviewWidgetDetails(sql, wid, iname, engine(), c.cwd, c.cei);
            }
        } else if (type == "custom__mytsk") {
            const TWidgetContent c = ReadWidgetContent(content);
            // No role check is needed, as the select returns only the user's own tasks. The true
            // flag gives the rows a member of their own, since no definition row was written
            // before.
            GetSqlWidgetDetails(GetTaskMessagesSQL(), wid, engine(), true, "", c.cwd, c.cei);
        } else if (type == "custom__sql") {
            const TWidgetContent c = ReadWidgetContent(content);
            if (!c.sql.empty()) GetSqlWidgetDetails(c.sql, wid, engine(), true, "", c.cwd, c.cei);
        }
    }
    q.close();
}

// Renders the widgets a request asks for. Each ask is first resolved to its stored select, and
// only that text is run; the request's copy is used for the comparison alone.
void TKMVCommonObj::GetIndividualWIdDetails(const TXMLNode& wxml) {
    std::unique_ptr<TEVAL> parser;
    auto engine = [&]() -> TEVAL& {
        if (!parser) parser = std::make_unique<TEVAL>(QoProvider.get());
        return *parser;
    };
    for (const TWidgetAsk& a : ReadWidgetRequest(wxml)) {
        // The stored statement of the widget the request names; a select the request sends must be it.
        std::string stored;
        bool granted = false;
        if (a.kind == "iview") {
            granted = RolesGrant("i", a.iname);
            if (granted) stored = StoredIviewSql(a.iname);
        } else if (a.kind == "custom__mytsk") {
            granted = true;
            stored = Trim(GetTaskMessagesSQL());
        } else {
            // Covers "widget" and "custom__sql": the id of either must be a QO_WIDGET number that
            // the user's roles give access to.
            granted = RolesGrant("widget", a.id);
            if (granted) stored = StoredWidgetSql(a.id);
        }
        // A request may leave its select out. If it sends one, the match is exact apart from
        // entities and outer blanks, so even a different letter case leads to a refusal.
        if (!granted || stored.empty() || (!a.sqltext.empty() && a.sqltext != stored)) {
            AddWidgetRefusal(a.id);
            continue;
        }
        if (a.kind == "iview")
            GetIviewWidgetDetails(stored, a.id, a.iname, engine(), "", "");
        else
            GetSqlWidgetDetails(stored, a.id, engine(), a.kind != "widget", "ind", "", "");
    }
}

// Takes the columns by position: the first is the id used as the key, the second the select to
// run. A query with fewer than two columns renders nothing, but q is closed in that case too.
void TKMVCommonObj::GetCustomSQLDetails(TXDS& q) {
    std::unique_ptr<TEVAL> parser;
    const std::vector<std::string> fields = q.Fields();
    if (fields.size() >= 2) {
        for (q.first(); !q.eof(); q.next()) {
            const std::string id = q.fieldbyname(fields[0]).AsString();
            const std::string sql = q.fieldbyname(fields[1]).AsString();
            // Skipped before the parser is made, so a result without any select never creates one.
            if (sql.empty()) continue;
            if (!parser) parser = std::make_unique<TEVAL>(QoProvider.get());
            GetSqlWidgetDetails(sql, id, *parser, true, "", "", "");
        }
    }
    q.close();
}
