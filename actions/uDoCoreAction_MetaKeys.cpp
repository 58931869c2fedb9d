// The metadata update of key constraints: a table's primary, unique and foreign keys follow the incoming
// document; the target's keys are those its catalogue gave before the update.
#include "actions/uDoCoreAction.h"

#include <algorithm>

#include "actions/MetadataSql.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

bool ListHolds(const std::string& commaList, const std::string& name) {
    for (const std::string& item : SplitString(commaList, ","))
        if (SameText(item, name)) return true;
    return false;
}

}  // namespace

bool TDoCoreAction::KeptByEqualKey(const metasql::CatalogConstraint& r, const std::string& table,
                                   const metasql::MetaTable& element, const metasql::Catalog& catalog) const {
    // The columns of r's whole key (one row per column).
    std::vector<std::string> columns;
    for (const size_t i : catalog.ConstraintsOf(table))
        if (SameText(catalog.constraints[i].name, r.name)) columns.push_back(catalog.constraints[i].columns);
    const std::string kind = DbKind();
    for (const metasql::MetaConstraint& k : element.constraints) {
        const bool selects =
            SameText(k.name, r.name) || SameText(r.type, metasql::TargetConstraintType(kind, k.type));
        if (!selects || DoDiffConstraints(k.name, k.table, k.columns, k.type, catalog)) continue;
        for (const std::string& c : columns)
            if (ListHolds(k.columns, c)) return true;
    }
    return false;
}

void TDoCoreAction::DoConstraintsComparison(const std::string& table, const metasql::MetaTable& element,
                                            const metasql::Catalog& catalog) {
    Trace("DoConstraintsComparison method starts");
    try {
        const bool mysql = metasql::Dialect(DbKind()) == "mysql";
        // Target keys without counterpart in the document go first.
        for (const size_t i : catalog.ConstraintsOf(table)) {
            const metasql::CatalogConstraint& r = catalog.constraints[i];
            const metasql::MetaConstraint* match = nullptr;
            if (!mysql) {
                for (const metasql::MetaConstraint& k : element.constraints)
                    if (SameText(k.name, r.name)) {
                        match = &k;
                        break;
                    }
            } else {
                // MySQL names every primary key alike: a key matches by table and column.
                for (auto k = element.constraints.rbegin(); k != element.constraints.rend(); ++k)
                    if (SameText(k->table, r.table) && ListHolds(k->columns, r.columns)) {
                        match = &*k;
                        break;
                    }
            }
            // The name as the catalogue spells it: MySQL tells a primary key by its name's first letter.
            if (!match && !(mysql && KeptByEqualKey(r, table, element, catalog)))
                qop->DropConstraint(r.table, r.name);
        }
        for (const metasql::MetaConstraint& k : element.constraints) {
            if (DoDiffConstraints(k.name, k.table, k.columns, k.type, catalog))
                AddConstraints(k.name, k.type, k.table, k.columns, k.rtable, k.rcolumns);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoConstraintsComparison ") + e.what());
        throw;
    }
    Trace("DoConstraintsComparison method ends.");
}

bool TDoCoreAction::DoDiffConstraints(const std::string& name, const std::string& table,
                                      const std::string& columns, const std::string& type,
                                      const metasql::Catalog& catalog) const {
    try {
        const std::string kind = DbKind();
        const bool mysql = metasql::Dialect(kind) == "mysql";
        const std::string targetType = metasql::TargetConstraintType(kind, type);
        // The target's columns of the constraint: of its rows by name, on MySQL also of the table's key of
        // the same type; a row's brace list counts item by item.
        std::vector<std::string> found;
        bool any = false;
        for (const size_t i : catalog.ConstraintsOf(table)) {
            const metasql::CatalogConstraint& r = catalog.constraints[i];
            if (!SameText(r.name, name) && !(mysql && SameText(r.type, targetType))) continue;
            any = true;
            for (const std::string& c : SplitString(LowerCase(metasql::StripBraces(r.columns)), ","))
                found.push_back(c);
        }
        if (!any) return true;
        for (const std::string& c : SplitString(LowerCase(columns), ",")) {
            if (c.empty()) break;
            if (std::find(found.begin(), found.end(), c) == found.end()) return true;
        }
        return false;
    } catch (const std::exception& e) {
        Trace(std::string("Error in DoDiffConstraints ") + e.what());
        throw;
    }
}

void TDoCoreAction::AddConstraints(const std::string& name, const std::string& type, const std::string& table,
                                   const std::string& columns, const std::string& rtable,
                                   const std::string& rcolumns) {
    Trace("AddConstraints method starts");
    try {
        qop->DropConstraint(table, name);
        std::string text;
        if (type == "p")
            text = " " + name + " PRIMARY KEY (" + columns + ") ";
        else if (type == "f")
            text = " " + name + " FOREIGN KEY (" + columns + ") " + " REFERENCES " + rtable + "(" + rcolumns +
                   ")";
        else if (type == "u")
            text = " " + name + " UNIQUE (" + columns + ") ";
        if (!text.empty()) {
            qop->AddConstraint(table, text);
            NoteDdlFailure("Constraint " + name + " of " + table);
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in AddConstraints ") + e.what());
        throw;
    }
    Trace("AddConstraints method ends.");
}
