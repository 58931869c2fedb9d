// The server-side XML road of plain web lists on "ms sql" and "oracle": the server formats the rows as one
// XML text, and the query object only merges that text into its output document, adding the column row
// and the row counters the client needs.
#include "iviews/uSorvoQuery.h"

#include <chrono>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// The column names of an order-by clause without their table qualifiers ("a.x desc" becomes "x desc").
std::string UnqualifiedOrderBy(const std::string& clause) {
    std::string out;
    std::string word;
    const auto flush = [&] {
        const size_t dot = word.rfind('.');
        out += dot == std::string::npos ? word : word.substr(dot + 1);
        word.clear();
    };
    for (char ch : clause) {
        if (ch == ' ' || ch == ',' || ch == '\t' || ch == '\r' || ch == '\n') {
            flush();
            out += ch;
        } else {
            word += ch;
        }
    }
    flush();
    return out;
}

bool IsHeadRowHelperName(const std::string& name) {
    return name == "pivotghead" || name == "rowno" || name == "qorowtype" || name == "qop__font";
}

}  // namespace

void TSorvoQuery::OpenQueriesForXML() {
    RunQueries(true);
}

void TSorvoQuery::GetXMLSQL() {
    QueryChanges_sql.clear();
    if (QueryList.empty()) return;
    TXDS& q = *QueryList.front();
    const std::string sql = DatasetSql(q);
    const std::string& kind = DbKind();
    if (kind == "ms sql") {
        if (gf().IViewSQLPagination) {
            SetDatasetSql(q, "select cast(( " + sql + " for xml raw, root('rowdata')) as text) as xmlcol ");
            return;
        }
        const int p = GetOrderByPos("order by", LowerCase(sql));
        const std::string inner = p < 1 ? sql : sql.substr(0, static_cast<size_t>(p - 1));
        const std::string orderBy =
            p < 1 ? std::string() : UnqualifiedOrderBy(Trim(sql.substr(static_cast<size_t>(p - 1))));
        SetDatasetSql(q, "select cast(( select * from ( " + inner + " ) QoXML " + orderBy +
                             " for xml raw, root('rowdata')) as text) as xmlcol ");
    } else if (kind == "oracle") {
        std::string columns;
        for (const auto& c : Cols) {
            // Column names of the definition reach the statement only as names.
            if (!IsValidIdent(c->columnname)) throw EDatabaseError("Invalid column name " + c->columnname);
            columns += (columns.empty() ? "" : ",") + c->columnname;
        }
        QueryChanges_sql = "select (XMLELEMENT(\"rowdata\",XMLAGG (XMLELEMENT(\"row\", XMLATTRIBUTES(" +
                           columns + ")) ))) as xmlcol from ( " + sql + " ) QoXML ";
        q.close();
        SetDatasetSql(q, StringReplace(QueryChanges_sql, ")) ))) as xmlcol from ( ",
                                       ")) ))).getClobVal() as xmlcol from ( "));
    }
}

void TSorvoQuery::ShowReportXML() {
    const auto start = std::chrono::steady_clock::now();
    TGeneralFunctions& g = gf();
    Errorstr.clear();
    try {
        OpenQueriesForXML();
    } catch (const std::exception& e) {
        Errorstr = e.what();
    }
    if (g.ServiceReconnected) {
        if ((g.pagination_pagesize == 0 || g.pagination_totalrows >= 0) && !QueryList.empty()) {
            try {
                TXDS& q = *QueryList.front();
                q.close();
                SetDatasetSql(q, QueryChanges_sql);
                q.open();
                Errorstr.clear();
            } catch (const std::exception& e) {
                Errorstr = e.what();
                Trace("Exception on Show Iview :" + Errorstr);
                if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoQuery\\ShowReport :" + Errorstr);
            }
        }
        g.ServiceReconnected = false;
    }
    if (!Errorstr.empty()) throw Exception(Errorstr);
    Errorstr.clear();
    try {
        PopulateXMLData();
        if (!Errorstr.empty()) throw Exception(Errorstr);
    } catch (const std::exception& e) {
        Errorstr = e.what();
        Trace("Exception on populating the XML data :" + Errorstr);
        throw Exception("Exception on populating the XML data :" + Errorstr);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    Trace("Time elapsed = " + IntToStr(static_cast<int>(ms)));
}

void TSorvoQuery::PopulateXMLData() {
    TGeneralFunctions& g = gf();
    if (QueryList.empty() || !QueryList.front()) {
        Errorstr = "CDS object is not assigned";
        return;
    }
    TXDS& q = *QueryList.front();
    const TXMLNode data = Data.DocumentElement();
    const TXMLNode headrow = data ? data.FindNode("headrow") : TXMLNode();
    if (!headrow) throw Exception("The iview result has no head row");
    std::string text;
    if (!q.eof()) {
        if (q.buffered() && q.CDS) {
            if (q.CDS->FieldCount() > 0) text = q.CDS->Fields(0).AsString();
        } else {
            const std::vector<std::string> fields = q.Fields();
            if (!fields.empty()) text = q.fieldbyname(std::string_view(fields.front())).AsString();
        }
    }
    // A server that found no rows may answer with no text at all: no root then.
    TXMLDocument server;
    if (!Trim(text).empty()) server = TXMLDocument::FromXML(text);
    TXMLNode root = server.DocumentElement();
    xmlrow = 0;
    std::vector<std::string> names;
    for (const TXMLNode& child : headrow.ChildElements())
        if (!IsHeadRowHelperName(child.NodeName())) names.push_back(child.NodeName());
    const std::vector<TXMLNode> rows = root ? root.ChildElements() : std::vector<TXMLNode>();
    if (!rows.empty()) {
        xmlrow = static_cast<int>(rows.size());
        const std::vector<std::pair<std::string, std::string>> first = rows.front().Attributes();
        TXMLNode columnRow = server.CreateElement("row");
        bool upper = false;
        for (const std::string& n : names) {
            const std::string* spelt = nullptr;
            for (const auto& a : first)
                if (SameText(a.first, n)) {
                    spelt = &a.first;
                    break;
                }
            if (spelt) {
                columnRow.SetAttribute(*spelt, "");
                if (!upper && *spelt == UpperCase(n)) upper = true;
            } else {
                columnRow.SetAttribute(upper ? UpperCase(n) : n, "");
            }
        }
        root.InsertChild(0, columnRow);
        TXMLNode target = data;
        target.SetAttribute("perfxml", "true");
        target.AppendChild(root);
    } else {
        TXMLNode target = data;
        TXMLNode rowdata = Data.CreateElement("rowdata");
        TXMLNode columnRow = rowdata.AddChild("row");
        for (const std::string& n : names) columnRow.SetAttribute(n, "");
        target.SetAttribute("perfxml", "true");
        target.AppendChild(rowdata);
    }
    TXMLNode head = headrow;
    if (g.IViewSQLPagination) {
        int reccount = g.pagination_pagesize == 0 ? xmlrow : g.pagination_pagesize;
        if (g.pagination_pagesize > xmlrow) reccount = xmlrow;
        head.SetAttribute("reccount", IntToStr(reccount));
        if (pagesize != -1) head.SetAttribute("pagesize", IntToStr(g.pagination_pagesize));
    } else {
        head.SetAttribute("reccount", IntToStr(xmlrow));
    }
    if (g.pagination_totalrows <= 1) g.pagination_totalrows = xmlrow;
    if (g.pagination_totalrows > 0) {
        head.SetAttribute("totalrows", IntToStr(g.pagination_totalrows));
        head.SetAttribute("datarows", IntToStr(g.pagination_totalrows));
    }
    if (head.Attribute("reccount") == "0") {
        head.SetAttribute("totalrows", "0");
        head.SetAttribute("datarows", "0");
    }
}
