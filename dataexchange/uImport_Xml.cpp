// The XML import: a map file says which elements of a data file are table rows and which of their child
// elements are column values; each row element becomes one inserted row, stored in its own transaction.
#include "dataexchange/uImport.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/FieldType.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// An element with exactly one child node, a text node.
bool IsTextElement(const TXMLNode& node) {
    return node.NodeType() == ntElement && node.ChildCount() == 1 && node.FirstChild().NodeType() == ntText;
}

std::string PathOf(const std::vector<TXMLNode>& parents, const TXMLNode& node) {
    std::string path;
    for (const TXMLNode& p : parents) path += Concat("\\", p.NodeName());
    return path + "\\" + node.NodeName();
}

// The words of a map text, split at single blanks (two blanks give an empty word between them).
std::string Word(const std::string& text, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t b = text.find(' ', start);
        if (b == std::string::npos) return {};
        start = b + 1;
    }
    const size_t end = text.find(' ', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string ColumnTypeProbeSql(const std::string& kind, const std::string& table, const std::string& column) {
    const std::string base = "select " + column + " from " + table;
    if (kind == "oracle")
        return "select  *  from (select  zantro_SQL.* , rownum qornum  from ( " + base +
               " ) zantro_SQL  where rownum=1) where qornum=1";
    if (IsMySqlDialect(kind))
        return "select  * from (select  zantro_SQL.* , @rownum ::=  @rownum +1 as qornum  from ( " + base +
               ") zantro_SQL, (SELECT @rownum ::= 0) zantro_rnum where @rownum=1) zantro_one";
    if (kind == "postgre" || kind == "ms sql")
        return "select * from (select row_number() over (order by " + column + ")as qornum, * from ( " +
               base + ") as zantro_SQL  ) zantro_col   where qornum=1  order by qornum";
    return base;
}

std::string TImport::GetColumnType(const std::string& table, const std::string& column) {
    qosql::CheckTableName(table);
    qosql::CheckIdentifier(column);
    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    d->SetSqlText(ColumnTypeProbeSql(Kind(), table, column));
    d->open();
    TXQuery* q = d->Query();
    std::string type = "c";
    if (q && q->FieldCount() > 0) {
        // The column itself: the postgre and ms sql wrappers put the row number first.
        const int at = std::max(0, q->FieldIndex(column));
        switch (q->FieldType(at)) {
            case TFieldType::ftFloat:
            case TFieldType::ftInteger:
            case TFieldType::ftBCD:
            case TFieldType::ftFMTBcd:
                type = "n";
                break;
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
            case TFieldType::ftTimeStamp:
                type = "d";
                break;
            default:
                break;
        }
    }
    d->close();
    return type;
}

TXMLNode TImport::NextNode(const TXMLNode& node) {
    TXMLNode next;
    if (node.HasChildNodes()) {
        Parents.push_back(node);
        next = node.FirstChild();
    } else {
        next = node.NextSibling();
    }
    while (next.IsNull() && !Parents.empty()) {
        const TXMLNode up = Parents.back();
        Parents.pop_back();
        next = up.NextSibling();
    }
    return next;
}

void TImport::ClearMaps() {
    XMaps.clear();
    NodeNames.Clear();
}

void TImport::AddNodeMap(const TXMLNode& node) {
    Trace("Mapping");
    if (IsTextElement(node) && !node.Text().empty()) {
        auto m = std::make_unique<TXMap>();
        const std::string text = node.Text();
        const std::string kind = Word(text, 0);
        if (kind == "row") {
            m->nodetype = TXMLNodeType::ntRecord;
            m->table = Trim(Word(text, 1));
        } else if (kind == "column") {
            m->nodetype = TXMLNodeType::ntField;
            const std::string second = Word(text, 1);
            const size_t dot = second.find('.');
            m->table = Trim(dot == std::string::npos ? second : second.substr(0, dot));
            if (dot != std::string::npos) {
                const std::string rest = second.substr(dot + 1);
                m->column = Trim(rest.substr(0, rest.find('.')));
            }
        }
        const std::string path = PathOf(Parents, node);
        Trace(path + " table=" + m->table + " column=" + m->column);
        NodeNames.Add(path);
        XMaps.push_back(std::move(m));
    }
    Trace("Completed Mapping");
    Trace(" ");
}

bool TImport::CheckMaps() {
    bool ok = true;
    auto fail = [&](const std::string& text) {
        if (showmsg) showmsg(text);
        ok = false;
    };
    for (size_t i = 0; i < XMaps.size(); ++i) {
        TXMap& m = *XMaps[i];
        const std::string& path = NodeNames[static_cast<int>(i)];
        if (m.nodetype == TXMLNodeType::ntRecord) {
            if (m.table.empty())
                fail("Table name not defined at " + path);
            else if (!qosql::IsTableName(m.table))
                fail("Invalid table name " + m.table + " at " + path);
        } else if (m.nodetype == TXMLNodeType::ntField) {
            if (m.column.empty())
                fail("Column name not defined at " + path);
            else if (m.table.empty())
                fail("Table not defined at " + path);
            else if (!qosql::IsTableName(m.table) || !qosql::IsIdentifier(m.column))
                fail("Invalid column name " + m.table + "." + m.column + " at " + path);
            else
                m.fieldtype = GetColumnType(m.table, m.column);
        }
    }
    return ok;
}

bool TImport::ReadXMLMap(const std::string& MapFile) {
    NodeNames.Clear();
    XMaps.clear();
    auto message = [this](const std::string& text) {
        if (showmsg) showmsg(text);
    };
    if (!FileExists(NativePath(MapFile))) {
        message("Map file named - " + MapFile + " not found");
        return false;
    }
    try {
        XMLMap = std::make_unique<TXMLDocument>(TXMLDocument::FromXML(ReadTextFile(NativePath(MapFile))));
    } catch (const std::exception& e) {
        if (qop) ErrorLog("ReadXMLMap", e.what());
        message("Error while reading map from " + MapFile + " " + e.what());
        return false;
    }
    Parents.clear();
    for (TXMLNode n = XMLMap->DocumentElement(); !n.IsNull(); n = NextNode(n)) AddNodeMap(n);
    return CheckMaps();
}

bool TImport::XMLDataIn(const std::string& DataFile) {
    auto message = [this](const std::string& text) {
        if (showmsg) showmsg(text);
    };
    if (!FileExists(NativePath(DataFile))) {
        message("Data file named - " + DataFile + " not found");
        return false;
    }
    message("Loading Data XML");
    try {
        XMLMap = std::make_unique<TXMLDocument>(TXMLDocument::FromXML(ReadTextFile(NativePath(DataFile))));
    } catch (const std::exception& e) {
        ErrorLog("XMLDataIn", e.what());
        message(e.what());
        return false;
    }
    Parents.clear();
    TGeneralFunctions& g = G();
    TDBManager& dbm = *qop->dbm;
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    bool ok = true;
    for (TXMLNode n = XMLMap->DocumentElement(); !n.IsNull(); n = NextNode(n)) {
        if (n.NodeType() != ntElement) continue;
        const std::string path = PathOf(Parents, n);
        const int at = NodeNames.IndexOf(path);
        if (at < 0 || XMaps[static_cast<size_t>(at)]->nodetype != TXMLNodeType::ntRecord) continue;
        const TXMap& row = *XMaps[static_cast<size_t>(at)];
        bool started = false;
        try {
            d->ClearEdit();
            d->Append(row.table);
            for (const TXMLNode& c : n.ChildNodes()) {
                if (c.NodeType() != ntElement) continue;
                const int ci = NodeNames.IndexOf(path + "\\" + c.NodeName());
                if (ci < 0) continue;
                const TXMap& col = *XMaps[static_cast<size_t>(ci)];
                if (col.nodetype == TXMLNodeType::ntField && IsTextElement(c))
                    d->Submit(col.column, c.Text(), col.fieldtype);
            }
            dbm.StartTransaction(g.connectionname);
            started = true;
            d->Post();
            dbm.Commit(g.connectionname);
        } catch (const std::exception& e) {
            ErrorLog("XMLDataIn", e.what());
            if (started) {
                try {
                    dbm.RollBack(g.connectionname);
                } catch (...) {
                }
            }
            message("Error while importing node ");
            message(n.Xml());
            message(e.what());
            message("");
            ok = false;
            n.AddChild("error").SetText(e.what());
        }
    }
    if (!ok) {
        XMLMap->SaveToFile(NativePath(ErrorCopyPath(DataFile)));
    }
    return ok;
}

bool TImport::XMLImport(const std::string& DataFile, const std::string& MapFile) {
    if (!ReadXMLMap(MapFile)) return false;
    return XMLDataIn(DataFile);
}
