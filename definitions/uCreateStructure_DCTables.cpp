// DC tables whose table name changed in the designer: the pending changes travel with the definition,
// and storing it moves the old table's rows into the new one and, when asked, drops the old table.
#include "definitions/uCreateStructure.h"

#include <exception>
#include <vector>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The column names of a table, in table order, from the schema of an empty select.
std::vector<std::string> TableColumns(TQoProvider& qop, const std::string& table) {
    std::vector<std::string> names;
    const TXMLDocument doc = qop.ExecSQL("select * from " + table + " where 1 = 0", "", "", false);
    if (const TXMLNode schema = doc.DocumentElement().FindNode("schema"))
        for (const TXMLNode& c : schema.ChildElements()) names.push_back(c.NodeName());
    return names;
}

std::string FindColumn(const std::vector<std::string>& columns, const std::string& name) {
    for (const std::string& c : columns)
        if (SameText(c, name)) return c;
    return std::string();
}

}  // namespace

std::string TCreateStructure::CheckDCTableChange() {
    std::string list;
    try {
        MXDS->close();
        SetStatement(*MXDS,
                     "select name,caption,tablename,oldtablename,deleteoldtable from qopdef_dc where " +
                         G().SQLLower + "(stransid) = " + QuotedStr(LowerCase(FName)));
        MXDS->open();
        for (MXDS->first(); !MXDS->eof(); MXDS->next()) {
            const std::string oldName = LowerCase(MXDS->fieldbyname("oldtablename").AsString());
            const std::string newName = LowerCase(MXDS->fieldbyname("tablename").AsString());
            const std::string flag = LowerCase(MXDS->fieldbyname("deleteoldtable").AsString());
            if (!Trim(oldName).empty() && Trim(newName) != Trim(oldName))
                list += "," + oldName + "~" + newName + "~" + flag;
        }
        MXDS->close();
    } catch (const std::exception& e) {
        try {
            MXDS->close();
        } catch (const std::exception&) {
        }
        errstr = G().Qop_logstr + "\\CheckDCTableChange - " + e.what();
        DebugMsg(errstr);
        return std::string();
    }
    return list.empty() ? list : list.substr(1);
}

bool TCreateStructure::IsPendingDCChange(const std::string& oldTable, const std::string& newTable) {
    const std::string oldName = LowerCase(oldTable), newName = LowerCase(newTable);
    bool pending = false;
    MXDS->close();
    SetStatement(*MXDS, "select tablename,oldtablename from qopdef_dc where " + G().SQLLower +
                            "(stransid) = " + QuotedStr(LowerCase(FName)));
    MXDS->open();
    for (MXDS->first(); !MXDS->eof() && !pending; MXDS->next())
        pending = Trim(LowerCase(MXDS->fieldbyname("oldtablename").AsString())) == oldName &&
                  Trim(LowerCase(MXDS->fieldbyname("tablename").AsString())) == newName;
    MXDS->close();
    return pending;
}

std::string TCreateStructure::DCTableCopySQL(const std::string& oldTable, const std::string& newTable) {
    const std::vector<std::string> oldColumns = TableColumns(*Qop, oldTable);
    const std::vector<std::string> newColumns = TableColumns(*Qop, newTable);
    const std::string oldId = FindColumn(oldColumns, oldTable + "id");
    const std::string newId = FindColumn(newColumns, newTable + "id");
    if (oldId.empty() || newId.empty())
        throw Exception("Table " + (oldId.empty() ? oldTable : newTable) + " has no record id column");
    // The columns both tables have, matched by name; the record id and a grid's row number go from the
    // old table's name to the new one's.
    const std::string newRow = FindColumn(newColumns, newTable + "row");
    std::string into, from;
    for (const std::string& c : newColumns) {
        const std::string source = SameText(c, newId) ? oldId
                                   : !newRow.empty() && SameText(c, newRow)
                                       ? FindColumn(oldColumns, oldTable + "row")
                                       : FindColumn(oldColumns, c);
        if (source.empty() || !IsValidIdent(c) || !IsValidIdent(source)) continue;
        into += (into.empty() ? "" : ", ") + c;
        from += (from.empty() ? "s." : ", s.") + source;
    }
    return "INSERT INTO " + newTable + " (" + into + ") SELECT DISTINCT " + from + " FROM " + oldTable +
           " s WHERE NOT EXISTS (SELECT 1 FROM " + newTable + " WHERE " + newId + " = s." + oldId + ")";
}

std::string TCreateStructure::DCTableDropSQL(const std::string& oldTable) const {
    return (DbKind() == "postgre" ? "DROP TABLE IF EXISTS " : "DROP TABLE ") + oldTable;
}

void TCreateStructure::DropDCTables(const std::string& changes) {
    const TGeneralFunctions& g = G();
    try {
        TStringList entries;
        entries.SetDelimiter(',');
        entries.SetDelimitedText(changes);
        for (int i = 0; i < entries.Count(); ++i) {
            const std::string& entry = entries[i];
            const std::string oldTable = g.GetNthString(entry, 1, '~');
            const std::string newTable = g.GetNthString(entry, 2, '~');
            // Table names from the definition reach statements only as identifiers, and only for a change
            // this form's designer rows hold.
            if (!IsValidIdent(oldTable) || !IsValidIdent(newTable)) {
                DebugMsg(g.Qop_logstr + "\\DropDCTables - skipped " + entry + ": not table names");
                continue;
            }
            if (!IsPendingDCChange(oldTable, newTable)) {
                DebugMsg(g.Qop_logstr + "\\DropDCTables - skipped " + entry + ": no such change of " + FName);
                continue;
            }
            Qop->ExecSQL(DCTableCopySQL(oldTable, newTable), "", "", false);
            if (g.GetNthString(entry, 3, '~') == "yes") Qop->ExecSQL(DCTableDropSQL(oldTable), "", "", false);
        }
    } catch (const std::exception& e) {
        DebugMsg(g.Qop_logstr + "\\DropDCTables - " + e.what());
    }
}
