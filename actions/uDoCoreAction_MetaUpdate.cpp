// The metadata update of tables and columns: the connected schema's tables are brought in line with an
// incoming metadata document, table by table, through the provider's schema changes.
#include "actions/uDoCoreAction.h"

#include <algorithm>

#include "actions/MetadataSql.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Width and decimals of an incoming column as the schema changes take them; a text that is not an
// integer raises.
struct ColumnSize {
    int width = 0;
    int decimals = 0;
};

ColumnSize SizeOf(const metasql::MetaColumn& c) {
    ColumnSize s;
    if (c.type == "t" || c.type == "d" || c.type == "i") {
        s.width = 1;
    } else if (c.type == "n") {
        s.width = StrToInt(c.precision);
        s.decimals = StrToInt(c.scale);
    } else {
        s.width = StrToInt(c.size);
    }
    return s;
}

std::string TargetNullable(const std::string& fldnullable) {
    const std::string n = LowerCase(fldnullable);
    return n == "yes" || n == "y" ? "t" : "f";
}

// A default that reads "null" counts as none.
std::string ComparedDefault(const std::string& value) {
    return LowerCase(Trim(value)) == "null" ? std::string() : value;
}

}  // namespace

std::string TDoCoreAction::GetDefaultValue(const std::string& value) const {
    return metasql::GetDefaultValue(DbKind(), value);
}

void TDoCoreAction::NoteDdlFailure(const std::string& what) {
    if (qop->ErrorStr.empty()) return;
    metaFailures_.push_back(what + ": " + qop->ErrorStr);
    qop->ErrorStr.clear();
}

std::string TDoCoreAction::UpdateMETAdata(const std::string& sMETAdataXML) {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    metaFailures_.clear();
    try {
        Trace("UPDATEMetaData method starts");
        if (sMETAdataXML.empty()) throw Exception("MetaData XML is empty. There are no data to process.");
        const std::vector<metasql::MetaTable> tables =
            metasql::ReadMetadataDocument(UnescapeJsonText(sMETAdataXML));
        DoMetaDataComparison(tables);
        if (metaFailures_.empty()) {
            result = "MetaData updated successfully.";
            createmsgnode(result);
        } else {
            result = "MetaData updated with " + IntToStr(static_cast<int>(metaFailures_.size())) + " errors.";
            createmsgnode(result);
            for (const std::string& m : metaFailures_) createmsgnode(m);
        }
        Trace("UPDATEMetaData method ends.");
    } catch (const std::exception& e) {
        result = e.what();
        Log("\\uDoCoreAction\\UPDATEMetaData - " + result);
        g.ErrorInActionExecution = result;
        metaFailures_.clear();
        throw Exception(result);
    }
    metaFailures_.clear();
    return result;
}

void TDoCoreAction::DoMetaDataComparison(const std::vector<metasql::MetaTable>& tables) {
    Trace("DoMetaDataComparison method starts");
    DoTableComparison(tables);
    Trace("DoMetaDataComparison method ends.");
}

std::string TDoCoreAction::GetTableNames(const std::vector<metasql::MetaTable>& tables) {
    std::string names;
    for (const metasql::MetaTable& t : tables) {
        if (!t.refused.empty()) continue;  // never reaches a statement
        if (!names.empty()) names += ",";
        names += t.name;
    }
    return names;
}

bool TDoCoreAction::TableExists(const metasql::Catalog& catalog, const std::string& table) {
    return !catalog.ColumnsOf(table).empty();
}

void TDoCoreAction::DoTableComparison(const std::vector<metasql::MetaTable>& tables) {
    Trace("DoTableComparison method starts");
    try {
        metasql::Catalog catalog;
        if (const std::string list = GetTableNames(tables); !list.empty()) {
            std::unique_ptr<TXDS> columns = FetchTableInfo(list);
            std::unique_ptr<TXDS> constraints = FetchTableConstraints(list);
            // Both datasets are read once, before any change, and not again.
            catalog = metasql::ReadCatalog(columns.get(), constraints.get());
        }
        for (const metasql::MetaTable& t : tables) {
            if (!t.refused.empty()) {
                for (const std::string& m : t.refused) {
                    Trace(m);
                    metaFailures_.push_back(m);
                }
                continue;
            }
            if (TableExists(catalog, t.name))
                DoFieldcomparison(t.name, catalog, t);
            else
                CreateMissingTable(t);
            if (t.hasConstraints) DoConstraintsComparison(t.name, t, catalog);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoTableComparison ") + e.what());
        throw;
    }
    Trace("DoTableComparison method ends.");
}

void TDoCoreAction::CreateMissingTable(const metasql::MetaTable& table) {
    struct Pending {
        const metasql::MetaColumn* column;
        ColumnSize size;
        std::string defaultValue;
    };
    std::string definition;
    std::vector<Pending> notNull, defaults;
    for (const metasql::MetaColumn& c : table.columns) {
        const ColumnSize size = SizeOf(c);
        if (c.name.empty() || c.type.empty() || size.width <= 0) continue;
        const std::string def = GetDefaultValue(c.defaultValue);
        if (!definition.empty()) definition += ",";
        definition += qop->GetJoinStr(c.name, c.type, size.width, size.decimals, false);
        if (c.nullable != "t") notNull.push_back({&c, size, {}});
        if (!def.empty()) defaults.push_back({&c, size, def});
    }
    if (definition.empty()) return;
    qop->CreateTable(table.name, definition);
    NoteDdlFailure("Create table " + table.name);
    for (const Pending& p : notNull) {
        qop->AlterNOTNULLConstraint(table.name, p.column->name, p.column->type, p.size.width, p.size.decimals,
                                    false, false);
        NoteDdlFailure("Not null of " + table.name + "." + p.column->name);
    }
    for (const Pending& p : defaults) {
        const bool nullable =
            std::none_of(notNull.begin(), notNull.end(),
                         [&p](const Pending& notNullColumn) { return notNullColumn.column == p.column; });
        qop->AlterDEFAULTConstraint(table.name, p.column->name, p.column->type, p.size.width, p.size.decimals,
                                    false, nullable, p.defaultValue);
        NoteDdlFailure("Default of " + table.name + "." + p.column->name);
    }
}

void TDoCoreAction::DoFieldcomparison(const std::string& table, const metasql::Catalog& catalog,
                                      const metasql::MetaTable& element) {
    Trace("DoFieldcomparison method starts");
    try {
        if (catalog.columns.empty()) {
            Trace("DoFieldcomparison : No field record to process.");
            return;
        }
        const bool mysql = metasql::Dialect(DbKind()) == "mysql";
        std::string list;
        for (const metasql::MetaColumn& c : element.columns) {
            const std::string column = LowerCase(c.name);
            const ColumnSize size = SizeOf(c);
            const bool nullable = c.nullable == "t";
            const std::string def = GetDefaultValue(c.defaultValue);
            const std::string what = table + "." + column;
            const metasql::CatalogColumn* target = catalog.Column(table, column);
            if (!target) {
                qop->CreateField(table, column, c.type, size.width, size.decimals);
                NoteDdlFailure("Add column " + what);
                if (!nullable) {
                    qop->AlterNOTNULLConstraint(table, column, c.type, size.width, size.decimals, false,
                                                false);
                    NoteDdlFailure("Not null of " + what);
                }
                if (!def.empty()) {
                    qop->AlterDEFAULTConstraint(table, column, c.type, size.width, size.decimals, false,
                                                nullable, def);
                    NoteDdlFailure("Default of " + what);
                }
            } else {
                bool changed = LowerCase(GetMetaDataType(target->type)) != LowerCase(c.type);
                if (!changed && c.type == "c") changed = c.size != target->size;
                if (!changed && c.type == "n")
                    changed = c.precision != target->precision || c.scale != target->scale;
                bool defaultDiffers = ComparedDefault(target->defaultValue) != ComparedDefault(def);
                if (!changed) changed = defaultDiffers;
                bool nullDiffers = TargetNullable(target->nullable) != c.nullable;
                if (!changed) changed = nullDiffers;
                if (changed) {
                    if (mysql) {
                        // A modify on MySQL forgets NOT NULL and the default: both are applied again.
                        if (!nullDiffers && !nullable) nullDiffers = true;
                        if (!defaultDiffers && !c.defaultValue.empty()) defaultDiffers = true;
                    }
                    qop->EditField(table, column, c.type, size.width, size.decimals);
                    NoteDdlFailure("Change of column " + what);
                    if (nullDiffers) {
                        qop->AlterNOTNULLConstraint(table, column, c.type, size.width, size.decimals, false,
                                                    nullable);
                        NoteDdlFailure("Not null of " + what);
                    }
                    if (defaultDiffers) {
                        qop->AlterDEFAULTConstraint(table, column, c.type, size.width, size.decimals, false,
                                                    nullable, def);
                        NoteDdlFailure("Default of " + what);
                    }
                }
            }
            if (!list.empty()) list += ",";
            list += column;
        }
        FindandRemoveDeletedFields(list, table, catalog);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoFieldcomparison ") + e.what());
        throw;
    }
    Trace("DoFieldcomparison method ends.");
}

void TDoCoreAction::FindandRemoveDeletedFields(const std::string& columns, const std::string& table,
                                               const metasql::Catalog& catalog) {
    Trace("FindandRemoveDeletedFields method starts");
    try {
        if (columns.empty() || table.empty()) return;
        const std::vector<std::string> names = SplitString(LowerCase(columns), ",");
        for (const size_t i : catalog.ColumnsOf(table)) {
            const std::string column = LowerCase(catalog.columns[i].column);
            if (std::find(names.begin(), names.end(), column) != names.end()) continue;
            qop->Deletefields(table, column);
            NoteDdlFailure("Drop column " + table + "." + column);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in FindandRemoveDeletedFields ") + e.what());
        throw;
    }
    Trace("FindandRemoveDeletedFields method ends.");
}
