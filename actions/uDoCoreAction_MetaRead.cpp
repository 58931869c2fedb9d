// The table metadata readers: the columns and keys of a list of tables, read from the connected schema's
// catalogue, as one metadata document.
#include "actions/uDoCoreAction.h"

#include "actions/MetadataSql.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Appends `columns` (braces removed) to attribute `name` of `node`, after a comma when it has one.
void AppendColumns(TXMLNode& node, const char* name, const std::string& columns) {
    const std::string value = metasql::StripBraces(columns);
    if (node.HasAttribute(name))
        node.SetAttribute(name, node.Attribute(name) + "," + value);
    else
        node.SetAttribute(name, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Catalogue queries

std::string TDoCoreAction::GetMetaDataType(const std::string& typeName) const {
    return metasql::GetMetaDataType(DbKind(), typeName);
}

std::unique_ptr<TXDS> TDoCoreAction::FetchTableInfo(const std::string& tables) {
    try {
        const std::string kind = DbKind();
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        d->setbuffered(true);
        SetStatement(*d, metasql::ColumnQuery(kind, qop->dbm->gf->SQLLower, tables));
        if (metasql::ColumnQueryBindsSchema(kind)) {
            const std::string project = qop->dbm->Connection ? qop->dbm->Connection->ProjectName : "";
            d->AssignParam(0, LowerCase(project.substr(0, project.find('\\'))), "c");
        }
        d->open();
        return d;
    } catch (const std::exception& e) {
        Trace(std::string("Error in FetchTableInfo ") + e.what());
        throw;
    }
}

std::unique_ptr<TXDS> TDoCoreAction::FetchTableConstraints(const std::string& tables) {
    try {
        const std::string project = qop->dbm->Connection ? qop->dbm->Connection->ProjectName : "";
        std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
        d->setbuffered(true);
        SetStatement(*d, metasql::ConstraintQuery(DbKind(), qop->dbm->gf->SQLLower, tables,
                                                  project.substr(0, project.find('\\'))));
        d->open();
        return d;
    } catch (const std::exception& e) {
        Trace(std::string("Error in FetchTableConstraints ") + e.what());
        throw;
    }
}

// ---------------------------------------------------------------------------------------------------
// The document

TXMLNode TDoCoreAction::PrepareTableInfoInXMLFormat(TXDS* columns, TXDS* constraints, TXMLNode root) {
    Trace("PrepareTableInfoInXMLFormat method starts");
    const metasql::Catalog catalog = metasql::ReadCatalog(columns, constraints);
    if (catalog.columns.empty()) throw Exception("Table info not found.");
    std::string previous;
    TXMLNode table;
    for (const metasql::CatalogColumn& r : catalog.columns) {
        if (r.table != previous) {
            if (!previous.empty()) AddConstraintInfo(previous, table, catalog);
            table = root.GetOrAddChild(r.table);
        }
        TXMLNode column = table.AddChild(r.column);
        const std::string type = GetMetaDataType(r.type);
        column.SetAttribute("type", type);
        if (type == "c") {
            column.SetAttribute("size", r.size);
        } else if (type == "n") {
            column.SetAttribute("precision", r.precision);
            column.SetAttribute("scale", r.scale);
        }
        if (!r.defaultValue.empty()) column.SetAttribute("default", r.defaultValue);
        const std::string nullable = LowerCase(r.nullable);
        column.SetAttribute("nullable", nullable == "yes" || nullable == "y" ? "t" : "f");
        previous = r.table;
    }
    if (!previous.empty()) AddConstraintInfo(previous, table, catalog);
    Trace("PrepareTableInfoInXMLFormat method ends.");
    return root;
}

void TDoCoreAction::AddConstraintInfo(const std::string& table, TXMLNode tableNode,
                                      const metasql::Catalog& catalog) {
    Trace("AddConstraintInfo method starts");
    try {
        const std::vector<size_t>& rows = catalog.ConstraintsOf(table);
        if (!rows.empty()) {
            TXMLNode keys = tableNode.AddChild("constraints");
            keys.SetAttribute("constraints", "t");
            for (const size_t i : rows) {
                const metasql::CatalogConstraint& r = catalog.constraints[i];
                TXMLNode key = keys.GetOrAddChild(r.name);
                const std::string type = metasql::ConstraintLetter(r.type);
                key.SetAttribute("type", type);
                key.SetAttribute("table", r.table);
                AppendColumns(key, "columns", r.columns);
                if (type == "f") {
                    key.SetAttribute("rtable", r.foreignTable);
                    AppendColumns(key, "rcolumns", r.foreignColumns);
                }
            }
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in AddConstraintInfo ") + e.what());
        throw;
    }
    Trace("AddConstraintInfo method ends.");
}

TXMLNode TDoCoreAction::getTableInfo(const std::string& tables, TXMLNode root) {
    Trace("getTableInfo method starts");
    std::unique_ptr<TXDS> columns = FetchTableInfo(tables);
    std::unique_ptr<TXDS> constraints = FetchTableConstraints(tables);
    PrepareTableInfoInXMLFormat(columns.get(), constraints.get(), root);
    Trace("getTableInfo method ends.");
    return root;
}

std::string TDoCoreAction::GetMETAdata() {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    try {
        Trace("GETMetaData method starts");
        const std::string tables = GetDEZTables();
        if (tables.empty()) throw Exception("There are no tables available to process.");
        TXMLDocument doc = TXMLDocument::FromXML("<metadata></metadata>");
        getTableInfo(tables, doc.DocumentElement());
        result = "MetaData fetched successfully.";
        createmsgnode(result);
        if (!msgnode.empty()) msgnode.pop_back();
        msgnode += "\"";
        msgnode += ",\"metadataxml\":\"" + Trim(EscapeJsonText(doc.Xml())) + ",";
        Trace("GETMetaData method ends.");
    } catch (const std::exception& e) {
        result = e.what();
        Log("\\uDoCoreAction\\GETMetaData - " + result);
        g.ErrorInActionExecution = result;
        throw Exception(result);
    }
    return result;
}
