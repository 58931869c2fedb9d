// The form and DC handlers of the schema change executor: the tables of a new form, one DC's table, the
// row column of a grid DC, schema moves, relation rows, and the companion tables (attachments, history,
// trace, workflow, DC images).
#include "definitions/import/uImportStructDef.h"

#include "data/uDBManager.h"
#include "definitions/LookupIndexes.h"
#include "foundation/SchemaTransaction.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Divides the parts of a change line: the table and its column list for CreateTable, or table,
// column, type, width and decimals for CreateField.
const char* const kSep = kChangeLineSeparator;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Column lists of new DC tables

std::string TImportStructDef::GetPrimaryTableDef(const std::string& t) {
    // The list opens with the table's own key, so table orders gets ordersid, and goes on with the
    // fixed columns for cancelling, origin, user, dates and approval. Each branch has to end with
    // a comma, because the key constraint is appended straight after it.
    const std::string k = Dialect();
    std::string def = t;
    if (k == "access") {
        def += "id Double";
        def +=
            ",Cancel Text(1),Sourceid Double,MapName Text(20),UserName Text(50),Modifiedon Date,CreatedBy "
            "Text(50),CreatedOn Date,Wkid Text(15),App_level integer,App_desc integer,App_slevel "
            "integer,CancelRemarks Text(150),WFRoles Text(250),";
    } else if (k == "ms sql") {
        def += "id numeric(16,0)";
        def +=
            ",Cancel char(1),Sourceid numeric(16,0),MapName varchar(20),UserName varchar(50),Modifiedon "
            "Datetime,CreatedBy varchar(50),CreatedOn Datetime,Wkid Varchar(15),App_level "
            "numeric(3),App_desc numeric(1),App_slevel numeric(3),";
        // With the setting "N" the remarks are stored as national characters and get 500 of them
        // instead of 150.
        def += G().MsSql_Unicode_Char == "N" ? "CancelRemarks NVARCHAR(500)" : "CancelRemarks Varchar(150)";
        def += ",WFRoles Varchar(250),";
    } else if (k == "mysql" || k == "postgre") {
        // MySQL and PostgreSQL share one list; just the type of the two date columns differs.
        const std::string dt = k == "mysql" ? "Datetime" : "timestamp";
        def += "id numeric(16) Not Null";
        def +=
            ", Cancel varchar(1),Sourceid numeric(16),MapName varchar(20),UserName varchar(50), Modifiedon " +
            dt + ",CreatedBy varchar(50), CreatedOn " + dt +
            ",Wkid Varchar(15),App_level numeric(3),App_desc numeric(1),App_slevel "
            "numeric(3),CancelRemarks Varchar(150)";
        def += ",WFRoles Varchar(250),";
    } else {
        // Every kind not named above lands here, with varchar2 and number types as Oracle knows
        // them.
        def += "id Integer";
        def +=
            ", Cancel char(1),Sourceid integer,MapName varchar2(20),UserName varchar2(50), Modifiedon "
            "Date,CreatedBy varchar2(50),CreatedOn Date,Wkid Varchar2(15),App_level number(3),App_desc "
            "number(1),App_slevel number(3),CancelRemarks Varchar2(150)";
        def += ",WFRoles Varchar2(250),";
    }
    // CopySchemaTables gives a copied table its key under the same name, QDV plus table plus id,
    // so a change here has to be made there too.
    return def + " Constraint " + "QDV" + t + "id" + " Primary Key(" + t + "id" + ")";
}

// A detail table holds its own key, the id of its parent and, for a grid, a row number. Table
// orderline under orders gets orderlineid, ordersId and orderlineRow, with the key on orderlineid.
// The parent's id is a plain column; no foreign key is declared for it.
std::string TImportStructDef::GetDetailTableDef(const std::string& t, const std::string& p,
                                                const std::string& grid) {
    const std::string k = Dialect();
    std::string own, parent, row;
    if (k == "access") {
        own = "id Double , ", parent = "Id Double , ", row = "Row integer, ";
    } else if (k == "mysql") {
        own = "id Decimal(16) Not Null, ", parent = "Id Decimal(16), ", row = "Row numeric(4), ";
    } else if (k == "postgre") {
        own = "id Decimal(16) Not Null, ", parent = "Id Decimal(16), ", row = "Row integer, ";
    } else if (k == "ms sql") {
        own = "id Numeric(16,0) Not Null, ", parent = "Id Numeric(16,0), ", row = "Row numeric(4,0), ";
    } else {
        own = "id Integer , ", parent = "Id Integer , ", row = "Row Integer, ";
    }
    std::string def = t + own + p + parent;
    // The name matches the table name plus "row" that DoCreateDC and DoAsGridChange look for, when
    // case is ignored.
    if (SameText(grid, "true")) def += t + row;
    return def + " Constraint " + "QDV" + t + "id" + " Primary Key(" + t + "id" + ")";
}

// Kind "P" gives the column list of a primary table, and any other value that of a detail table
// under primarytable. The names must have been checked by the caller.
void TImportStructDef::CreateDCTable(const std::string& schemaname, const std::string& primarytable,
                                     const std::string& tablename, const std::string& kind,
                                     const std::string& grid) {
    const std::string cols =
        kind == "P" ? GetPrimaryTableDef(tablename) : GetDetailTableDef(tablename, primarytable, grid);
    const std::string table = Qualified(schemaname, tablename);
    DCStep(CompareOnly, "The table " + table + " could not be created", "CreateTable=" + table + kSep + cols,
           [&] {
               Checked([&] { Qopro->CreateTable(table, cols); });
               // Noted after the creation and in lower case, so a lookup has to use the lower-case
               // name as well. DoCreateTStruct empties the set at the start of each form.
               CreatedDCTables.insert(LowerCase(table));
           });
}

// Adds the lookup indexes of a form that are not there yet and can be run again for the same form.
// Access gets none.
void TImportStructDef::EnsureLookupIndexes(const TStructDef& sdef, TStringList* list) {
    SQLScriptList = list;
    if (DbType == "access" || !ValidName(sdef.SchemaName, "schema name", false, true)) return;
    for (const TLookupIndex& ix : FormLookupIndexes(sdef)) {
        // Where the server's own statement skips an index that exists, it is simply run. Elsewhere
        // a probe comes first, and a row in its result means that the index is there.
        if (!LookupIndexCreatesIfMissing(DbType)) {
            try {
                // The dataset is reused for each probe, so it is closed before it gets a new text
                // and again once the answer is read.
                CX->close();
                CX->SetSqlText(LookupIndexProbeSql(DbType, sdef.SchemaName, ix));
                CX->open();
                const bool there = !CX->isempty();
                CX->close();
                if (there) continue;
            } catch (const std::exception& e) {
                Trace("Index probe failed: " + std::string(e.what()));
                // Without an answer the index might exist already, so this one is skipped and the
                // next is tried.
                continue;
            }
        }
        AdditiveQuery(CreateLookupIndexSql(DbType, sdef.SchemaName, ix));
    }
}

// ---------------------------------------------------------------------------------------------------
// qoschema rows

void TImportStructDef::AddSchemaRow(const std::string& transid, const std::string& tablename,
                                    const std::string& schemaname) {
    // Records in which schema a table of the form lies. DoCreateDC writes the row for forms that
    // name a schema.
    AdditiveQuery("insert into qoschema(transid,tablename,schemaname) values(" + QuotedStr(transid) + "," +
                  QuotedStr(tablename) + "," + QuotedStr(schemaname) + ")");
}

// Clears the rows of all tables of the form; CopySchemaTables does this before it writes the rows
// for the new schema.
void TImportStructDef::DeleteSchemaRows(const std::string& transid) {
    DestructiveQuery("delete from qoschema where transid = " + QuotedStr(transid));
}

// The narrower form for a single DC: table and schema have to match too, so the form's other
// tables keep their rows.
void TImportStructDef::DeleteSchemaRow(const std::string& transid, const std::string& tablename,
                                       const std::string& schemaname) {
    DestructiveQuery("delete from qoschema where transid = " + QuotedStr(transid) + " and tablename = " +
                     QuotedStr(tablename) + " and" + " schemaname = " + QuotedStr(schemaname));
}

// ---------------------------------------------------------------------------------------------------
// DC handlers

std::string TImportStructDef::DoCreateDC(pfrm frm, const std::string& schemaname,
                                         const std::string& primarytable, const std::string& transid,
                                         TStringList* list) {
    // Makes the DC's table if it is missing and otherwise keeps it with its rows, adjusting the
    // row column to the grid setting. Both a new form and a DC added to an existing one can come
    // through here.
    SQLScriptList = list;
    Trace("Create DC dc" + IntToStr(frm->FrameNo) + "in transid " + transid);
    if (!ValidName(frm->TableName, "table name") || !ValidName(schemaname, "schema name", false, true) ||
        !ValidName(primarytable, "table name"))
        return {};
    // A DC on the form's primary table gets the primary column list; any other is a detail of that
    // table.
    const bool primary = SameText(frm->TableName, primarytable);
    const std::string grid = frm->AsGrid ? "True" : "False";
    const std::string target = Qualified(schemaname, frm->TableName);
    if (!schemaname.empty()) AddSchemaRow(transid, frm->TableName, schemaname);
    // Asked before the table is made, because the steps for the row column below differ between a
    // new table and an old one.
    const bool existed = Qopro->TableFound(target);
    if (!existed) {
        CreateDCTable(schemaname, primarytable, frm->TableName, primary ? "P" : "S", grid);
    } else {
        // FieldNotInTable works on the table in tname, so for an existing table it is set and the
        // check refreshed before the row column is looked up.
        tname = target;
        RefreshColumnCheck();
    }
    // A primary table holds one row per record and has no row number, whatever the grid setting
    // says.
    if (primary) return {};
    const std::string row = frm->TableName + "row";
    // For table orderline the line names the column orderlinerow as numeric 4,0. The step addRow
    // creates the very same column, so line and step have to stay equal.
    const std::string line = "CreateField=" + target + kSep + row + kSep + "n" + kSep + "4" + kSep + "0";
    auto addRow = [&] {
        Checked([&] { Qopro->CreateField(target, row, "n", 4, 0); });
        AddNumericField(target, row);
    };
    const std::string what = "The column " + row + " could not be added to " + target;
    if (frm->AsGrid && existed) {
        // An existing table may come from a DC that was no grid, so the column is added when it is
        // missing.
        if (FieldNotInTable(row)) DCStep(CompareOnly, what, line, addRow);
    } else if (frm->AsGrid) {
        // A new table has the row column in its column list already. When only comparing, the
        // table was not made and cannot be asked, so the line is just listed; otherwise the column
        // is added if the table turns out not to have it.
        if (CompareOnly) {
            if (SQLScriptList) SQLScriptList->Add(line);
        } else if (!Qopro->FieldFound(row, target)) {
            DCStep(false, what, line, addRow);
        }
    } else if (existed) {
        // The old table may still have a row column from a grid. A new table without a grid never
        // got one and needs no step.
        Destructive("DeleteFields=" + target + kSep + row, [&] { Qopro->Deletefields(target, row); });
    }
    return {};
}

std::string TImportStructDef::DoDeleteDC(pfrm frm, const std::string& schemaname,
                                         const std::string& primarytable, const std::string& transid,
                                         TStringList* list) {
    // Drops a DC's table after ruling out three reasons to keep it: the incoming form still uses
    // it, its rows are to move to a renamed table, or another form shares it.
    SQLScriptList = list;
    Trace("Delete DC dc" + IntToStr(frm->FrameNo) + "from transid " + transid);
    if (!ValidName(frm->TableName, "table name") || !ValidName(schemaname, "schema name", false, true))
        return {};
    const bool primary = SameText(frm->TableName, primarytable);
    const std::string target = Qualified(schemaname, frm->TableName);
    // Goes first and does not depend on the table's fate, so the schema row is deleted even where
    // the table stays.
    if (!schemaname.empty()) DeleteSchemaRow(transid, frm->TableName, schemaname);
    // A DC moved within the form (one inserted before it) keeps its table.
    bool stillUsed = false;
    // Without an incoming form there is nothing to compare with, and the table counts as no longer
    // used. Names are compared without case.
    if (IncomingStruct)
        for (const auto& f : IncomingStruct->frames)
            if (SameText(f->TableName, frm->TableName)) stillUsed = true;
    if (stillUsed) {
        Trace("Table " + target + " stays: the incoming form still has a DC on it");
        return {};
    }
    // Dropping the table here would lose the rows before they are moved.
    for (const std::string& t : RenamedDCTables)
        if (SameText(t, frm->TableName)) {
            Trace("Table " + target + " stays: its rows move to the DC's new table");
            return {};
        }
    try {
        // The shared-use check may throw when it cannot be answered; the drop is skipped then,
        // since a dropped table cannot be brought back.
        if (TableNotShared(frm->TableName, transid) && Qopro->TableFound(target))
            Destructive("DropTable=" + target, [&] { Checked([&] { Qopro->DropTable(target); }); });
    } catch (const std::exception& e) {
        Trace("Shared-use check failed: " + std::string(e.what()));
    }
    if (!primary && frm->AsGrid) {
        const std::string row = frm->TableName + "row";
        Destructive("DeleteFields=" + target + kSep + row, [&] { Qopro->Deletefields(target, row); });
    }
    return {};
}

std::string TImportStructDef::DoAsGridChange(pfrm frm, const std::string& schemaname,
                                             const std::string& primarytable, const std::string& transid,
                                             TStringList* list) {
    (void)transid;
    // Adds or removes the row column when a DC becomes a grid or stops being one. The rest of the
    // table is not touched, and existing rows get their row number through the registration of the
    // new numeric column.
    SQLScriptList = list;
    Trace("AsGrid Change for DC dc" + IntToStr(frm->FrameNo));
    if (!ValidName(frm->TableName, "table name") || !ValidName(schemaname, "schema name", false, true))
        return {};
    // Has to be set before the refresh, since the lookup of the row column goes by the table in
    // tname.
    tname = Qualified(schemaname, frm->TableName);
    const std::string target = tname;
    RefreshColumnCheck();
    // The primary table has no row column, so a change of the setting means nothing for it.
    if (frm->TableName == primarytable) return {};
    const std::string row = frm->TableName + "row";
    if (frm->AsGrid) {
        // The column can be there from an earlier time as a grid; it is then used again and not
        // created twice.
        if (FieldNotInTable(row))
            Additive("CreateField=" + target + kSep + row + kSep + "n" + kSep + "4" + kSep + "0", [&] {
                Checked([&] { Qopro->CreateField(target, row, "n", 4, 0); });
                AddNumericField(target, row);
            });
    } else {
        Destructive("DeleteFields=" + target + kSep + row, [&] { Qopro->Deletefields(target, row); });
    }
    return {};
}

// The counterpart of DeleteMasterRelations: it matches the form on the detail side and takes the
// rows of all its fields at once. Rows of another rtype stay.
bool TImportStructDef::DoDeleteDetailRelations(const std::string& strans, TStringList* list) {
    SQLScriptList = list;
    return DestructiveQuery("delete from qorelations where dstruct =" + QuotedStr(strans) +
                            " and rtype = 'md'");
}

// ---------------------------------------------------------------------------------------------------
// A new form

void TImportStructDef::WriteFrames(TStructDef& sdef, const std::string& schemaname,
                                   const std::string& transid, const std::string& primarytable,
                                   TStringList* list) {
    // Creates the table of each DC and then describes the form's frames in the XML under inode.
    // The layout decides how DCs share frames: one each, all in one, a header with the rest in
    // one, or a header, a shared middle and a footer. Case in the layout's name is ignored.
    const std::string lay = LowerCase(layout);
    const bool known =
        lay == "default" || lay == "tabbed" || lay == "header tabbed" || lay == "header tabbed footer";
    std::vector<TFrm*> shown;
    // Popup DCs get a table below but no place in the frames, so positions count the visible DCs
    // only.
    for (const auto& f : sdef.frames)
        if (!f->Popup) shown.push_back(f.get());
    int R = 0;
    TXMLNode tab;
    auto frame = [&](int pos, const TFrm& dc) {
        // Frames are stacked: the first starts at 89 and each further one 259 below the last,
        // which gives 89, 348, 607. R carries the next start from call to call, so frames have to
        // be added from top to bottom.
        const int top = pos == 0 ? 89 : R;
        // Named by the DC's position and not by a count of frames. With header, tabs and footer,
        // five visible DCs give Frame1, Frame2 and Frame5, the middle three sharing Frame2.
        TXMLNode n = inode.AddChild("Frame" + IntToStr(pos + 1));
        n.SetAttribute("align", "top");
        n.SetAttribute("pop", "no");
        n.SetAttribute("tlhw", IntToStr(top) + ",0,254,1103");
        n.SetAttribute("hp", "33");
        n.AddChild("pages").AddChild("dc").SetText("dc" + IntToStr(dc.FrameNo));
        R = top + 259;
        return n;
    };
    auto addTo = [](TXMLNode frameNode, const TFrm& dc) {
        // Puts a further DC into a frame that exists, as one more page. It moves no position, so
        // the next frame still follows directly below.
        frameNode.FindNode("pages").AddChild("dc").SetText("dc" + IntToStr(dc.FrameNo));
    };
    auto paged = [](TXMLNode frameNode) {
        // The node may be empty, when a form has too few DCs for a shared frame; nothing is marked
        // then.
        if (frameNode) frameNode.AddChild("paged").SetText("True");
    };
    // Every DC gets its table, also under a layout of another name (then without frames).
    for (const auto& f : sdef.frames) DoCreateDC(f.get(), schemaname, primarytable, transid, list);
    // Comes after the tables, so an unknown layout or a missing node costs the form its frames but
    // not its tables.
    if (!known || !inode) return;
    // With no visible DC this is -1 and the loop does not run.
    const int last = static_cast<int>(shown.size()) - 1;
    for (int pos = 0; pos <= last; ++pos) {
        const TFrm& f = *shown[static_cast<size_t>(pos)];
        if (lay == "default") {
            frame(pos, f);
        } else if (lay == "tabbed") {
            if (pos == 0)
                tab = frame(pos, f);
            else
                addTo(tab, f);
        } else if (lay == "header tabbed") {
            if (pos == 0)
                frame(pos, f);
            else if (pos == 1)
                tab = frame(pos, f);
            else
                addTo(tab, f);
        } else {  // header tabbed footer
            // The order of the tests matters. With two visible DCs the second is the last one, so
            // it becomes the footer and no shared frame is opened; a single DC is the header
            // alone.
            if (pos == 0) {
                frame(pos, f);
            } else if (pos == last) {
                // The shared frame is complete once the footer is reached, so it is marked here
                // and the footer opens a frame of its own.
                paged(tab);
                tab = TXMLNode();
                frame(pos, f);
            } else if (!tab) {
                tab = frame(pos, f);
            } else {
                addTo(tab, f);
            }
        }
    }
    // These two layouts have no footer to close the shared frame, so it is marked after the last
    // DC.
    if (lay == "tabbed" || lay == "header tabbed") paged(tab);
}

std::string TImportStructDef::DoCreateTStruct(TStructDef& sdef, TStringList* list) {
    // Builds a new form from the ground up: DC tables first, then the fields that add columns to
    // them, then the indexes over these columns, and last the companion tables. Moving a step
    // forward would let it meet a table or column that is not there yet.
    SQLScriptList = list;
    const std::string schemaname = sdef.SchemaName, transid = sdef.Transid, primary = sdef.PrimaryTable;
    if (!ValidName(transid, "form name") || !ValidName(schemaname, "schema name", false, true)) return {};
    // Both hold notes on the form handled before, which must not be taken for this one's.
    CreatedDCTables.clear();
    FreshNumericColumns.clear();
    // Outside a service just the tables are made. Within one, the two named services also write
    // the frames, and under any other service name the DC step is left out while the fields below
    // are still handled.
    if (!G().IsService) {
        Trace("Create TStruct " + transid);
        for (const auto& f : sdef.frames) DoCreateDC(f.get(), schemaname, primary, transid, list);
    } else if (servicename == "CreateStruct" || servicename == "WriteTStructDef") {
        Trace("Create TStruct " + transid);
        WriteFrames(sdef, schemaname, transid, primary, list);
    }
    for (const auto& f : sdef.flds) DoCreateField(f.get(), schemaname, transid, list);
    // The fields have registered their new numeric columns by now, so this has to follow the loop
    // above.
    InitAddedNumericFields();
    EnsureLookupIndexes(sdef, list);
    // Companion tables are made for the properties that are on; a new form drops none.
    if (sdef.attach) CompanionTable("attach", true, schemaname, transid, list);
    if (sdef.track) CompanionTable("history", true, schemaname, transid, list);
    if (sdef.WorkFlow) DoWorkflowTable(true, schemaname, transid, list);
    if (sdef.Traceability) CompanionTable("trace", true, schemaname, transid, list);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Schema moves

bool TImportStructDef::CopyTable(const std::string& newTable, const std::string& oldTable) {
    // SQL Server and Access create the target with "select into", the other kinds with "create
    // table as select". Both forms make a new table, so the target must not exist. The caller
    // learns from the result whether the copy was made and may drop the source on that.
    const std::string k = Dialect();
    const std::string sql = (k == "ms sql" || k == "access")
                                ? "select * into " + newTable + " from " + oldTable
                                : "create table " + newTable + " as select * from " + oldTable;
    return Additive("Query=" + sql, [&] {
        TDBManager& dbm = *Qopro->dbm;
        const std::string con = G().connectionname;
        // A transaction is opened here only if the connection is no remote login and the helper
        // says so for this kind and the present state. Otherwise neither commit nor rollback is
        // called, and an outer transaction stays in the hands of its owner.
        const bool own = !G().RemoteLogin && OwnsSchemaTransaction(k, dbm.InTransaction());
        if (own) dbm.StartTransaction(con);
        ScopeExit rollBack([&] {  // unless committed
            if (own) dbm.RollBack(con);
        });
        Exec(sql);
        // Released before the commit, so the exit handler does not roll back what is being
        // committed. If the statement throws, this line is not reached and the rollback runs.
        rollBack.Release();
        if (own) dbm.Commit(con);
    });
}

void TImportStructDef::MoveTable(const std::string& newTable, const std::string& oldTable) {
    // The copy creates its target, so a table that already has the new name has to go first.
    if (Qopro->TableFound(newTable))
        Destructive("DropTable=" + newTable, [&] { Checked([&] { Qopro->DropTable(newTable); }); });
    if (Qopro->TableFound(oldTable)) {
        // The old table is dropped only after a copy that succeeded; otherwise it keeps the rows.
        if (CopyTable(newTable, oldTable)) DestructiveQuery("drop table " + oldTable);
    }
}

// The first two arguments are prefixes, a schema with its dot or empty text. Each image field has
// a table named after the form and the lower-case field name, just as DoCreateField builds it, so
// form sale with field Photo moves salephoto.
void TImportStructDef::MoveImageTables(const std::string& n, const std::string& o, TStructDef& ostruct) {
    for (const auto& f : ostruct.flds) {
        if (LowerCase(Copy(f->DataType, 1, 1)) != "i") continue;
        const std::string name = ostruct.Transid + LowerCase(f->FieldName);
        if (!ValidName(name, "table name")) continue;
        MoveTable(n + name, o + name);
    }
}

void TImportStructDef::CopySchemaTables(TStructDef& ostruct, const std::string& schemaname) {
    // With schema crm the prefix is "crm."; an empty schema gives an empty prefix and plain table
    // names.
    const std::string n = schemaname.empty() ? "" : schemaname + ".";
    const std::string o = ostruct.SchemaName.empty() ? "" : ostruct.SchemaName + ".";
    // All rows of the form go before the loop adds them again for the new schema; done afterwards
    // it would delete the new ones.
    DeleteSchemaRows(ostruct.Transid);
    for (const auto& f : ostruct.frames) {
        if (!ValidName(f->TableName, "table name")) continue;
        const std::string newTable = n + f->TableName;
        // DC tables are copied and the originals stay in the old schema, while the companion and
        // image tables below are moved and their originals dropped.
        if (CopyTable(newTable, o + f->TableName)) {
            // A copy carries the rows, not the key: it gets its key back.
            const std::string key = "QDV" + f->TableName + "id Primary Key(" + f->TableName + "id)";
            // Added after the rows are in place and only to a table that was copied. Table orders
            // gets QDVordersid as a primary key on ordersid, as a newly created one would.
            Additive("AddConstraint=" + newTable + kSep + key,
                     [&] { Checked([&] { Qopro->AddConstraint(newTable, key); }); });
        }
        AddSchemaRow(ostruct.Transid, f->TableName, schemaname);
    }
    // A table that the form does not have is passed over, as MoveTable copies only what it finds.
    for (const char* kind : {"attach", "history", "trace"})
        MoveTable(n + ostruct.Transid + kind, o + ostruct.Transid + kind);
    MoveImageTables(n, o, ostruct);
}

std::string TImportStructDef::DoSchemaNameChange(TStructDef& nstruct, TStructDef& ostruct,
                                                 TStringList* list) {
    // The old definition supplies the form name, tables and fields to go through; from the new one
    // just the schema is used. The names in both go into statements, so they are checked before
    // the first one runs; table names are checked one by one during the copy.
    SQLScriptList = list;
    Trace("SchemaName Change for Tstruct " + nstruct.Transid);
    if (!ValidName(ostruct.Transid, "form name") ||
        !ValidName(nstruct.SchemaName, "schema name", false, true) ||
        !ValidName(ostruct.SchemaName, "schema name", false, true))
        return {};
    CopySchemaTables(ostruct, nstruct.SchemaName);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Companion tables

namespace {

// Picks the column list by companion table and server kind. A kind not named gets the varchar2
// lists, and a table name not named gets the list of a DC image table at the end. The unicode flag
// changes just the history and trace tables of SQL Server.
std::string CompanionColumns(const std::string& table, const std::string& k, bool unicode) {
    if (table == "attach") {
        if (k == "ms sql")
            return "recordid numeric(16,0), filename varchar(200), template varbinary(max), blobno "
                   "numeric(3), "
                   "recid varchar(217)";
        if (k == "mysql")
            return "recordid numeric(16,0), filename varchar(200), template blob, blobno numeric(3), recid "
                   "varchar(217)";
        if (k == "postgre")
            return "recordid numeric(16,0), filename varchar(200), template bytea, blobno numeric(3), recid "
                   "varchar(217)";
        return "recordid numeric(16), filename varchar2(200), template blob, blobno numeric(3), recid "
               "varchar2(217)";
    }
    if (table == "history") {
        // Has to stand before the plain SQL Server test, which would match as well. The old and
        // new values, the remarks and the changed value become national text here.
        if (k == "ms sql" && unicode)
            return "recordid numeric(16), modifieddate datetime,username varchar(30), fieldname "
                   "varchar(30),oldvalue nvarchar(250),newvalue nvarchar(250),  rowno numeric(38), delflag "
                   "varchar(1), modno numeric(10),frameno numeric(10), parentrow numeric(10), tablerecid "
                   "numeric(16),  idvalue numeric(16), oldidvalue numeric(16), transdeleted "
                   "varchar(5),newtrans varchar(5),canceltrans varchar(1),cancelremarks "
                   "nvarchar(250),ChangedValue nVarchar(MAX) , blobno numeric(3) ";
        if (k == "ms sql")
            return "recordid numeric(16), modifieddate datetime,username varchar(30), fieldname varchar(30), "
                   "oldvalue varchar(250), newvalue varchar(250),rowno numeric(38), delflag varchar(1), "
                   "modno "
                   "numeric(10), frameno numeric(10), parentrow numeric(10), tablerecid numeric(16),  "
                   "idvalue "
                   "numeric(16), oldidvalue numeric(16), transdeleted varchar(5),newtrans "
                   "varchar(5),canceltrans varchar(1),cancelremarks varchar(250), ChangedValue Varchar(MAX) "
                   ", "
                   "blobno numeric(3)";
        // The time of a change is kept to the second on every kind (a history's changes are told apart
        // by it): MySQL's date would keep the day alone.
        if (k == "mysql")
            return "recordid numeric(16), modifieddate datetime,username varchar(30), fieldname varchar(30), "
                   "oldvalue varchar(250),  newvalue varchar(250),rowno numeric(38), delflag varchar(1), "
                   "modno "
                   "numeric(10), frameno numeric(10), parentrow numeric(10), tablerecid numeric(16), idvalue "
                   "numeric(16), oldidvalue numeric(16), transdeleted varchar(5),newtrans "
                   "varchar(5),canceltrans varchar(1),cancelremarks varchar(250), ChangedValue Text , blobno "
                   "numeric(3)";
        if (k == "postgre")
            return "recordid numeric(16), modifieddate timestamp,  username varchar(30), fieldname "
                   "varchar(30), oldvalue varchar(250),  newvalue varchar(250),rowno numeric(38), delflag "
                   "varchar(1), modno numeric(10), frameno numeric(10), parentrow numeric(10), tablerecid "
                   "numeric(16), idvalue numeric(16), oldidvalue numeric(16), transdeleted "
                   "varchar(5),newtrans varchar(5),canceltrans varchar(1),cancelremarks varchar(250), "
                   "ChangedValue Text , blobno numeric(3)";
        return "recordid numeric(16), modifieddate date,username varchar2(30), fieldname varchar2(30), "
               "oldvalue "
               "varchar2(250),  newvalue varchar2(250),rowno numeric(38), delflag varchar2(1), modno "
               "numeric(10),  frameno numeric(10), parentrow numeric(10), tablerecid numeric(16),  idvalue "
               "numeric(16), oldidvalue numeric(16), transdeleted varchar2(5),newtrans "
               "varchar2(5),canceltrans varchar2(1),cancelremarks varchar2(250), ChangedValue Clob, blobno "
               "numeric(3)";
    }
    // The session id is the primary key, so a session has one row at most.
    if (table == "trace") {
        if (k == "ms sql" && unicode)
            return "transid nvarchar(5),time date, username nvarchar(50),xml varbinary(MAX) , blobno "
                   "numeric(3),sessionid nvarchar(30), primary key(sessionid)";
        if (k == "ms sql")
            return "transid varchar(5),time date, username varchar(50),xml varbinary(MAX) , blobno "
                   "numeric(3),sessionid varchar(30), primary key(sessionid)";
        if (k == "mysql")
            return "transid varchar(5), time date, username varchar(50),xml blob , blobno "
                   "numeric(3),sessionid "
                   "varchar(30), primary key(sessionid) ";
        if (k == "postgre")
            return "transid varchar(5), time timestamp, username varchar(50),xml bytea , blobno "
                   "numeric(3),sessionid varchar(30), primary key(sessionid) ";
        return "transid varchar2(5), time date,username varchar2(50),xml blob, blobno numeric(3),sessionid "
               "varchar2(30),primary key(sessionid)";
    }
    if (table == "workflow") {
        // Three kinds share one list, as no column here needs a type of its own; even the time of
        // an approval step is kept as text.
        if (k == "ms sql" || k == "mysql" || k == "postgre")
            return "recordid numeric(16), comments varchar(250),  updusername varchar(50), app_datetime "
                   "varchar(25), app_level numeric(3),  app_desc numeric(1)";
        return "recordid numeric(16), comments varchar2(250),  updusername varchar2(50), app_datetime "
               "varchar2(25), app_level numeric(3),  app_desc number(1)";
    }
    // DC image table
    if (k == "ms sql")
        return "recordid numeric(16,0), img varBinary(MAX), blobno numeric(3),filename varchar(100)";
    // A DC image keeps its file name, where the image table of a field, made by CreateImageTable,
    // keeps the file type.
    if (k == "mysql") return "recordid numeric(16,0), img blob, blobno numeric(3), filename varchar(100)";
    if (k == "postgre") return "recordid numeric(16,0), img bytea, blobno numeric(3), filename varchar(100)";
    return "recordid numeric(16), img blob, blobno numeric(3),filename varchar2(100)";
}

}  // namespace

// Makes the table exist or not, as the flag says: it is created when wanted and missing, dropped
// when unwanted and present, and otherwise left alone. The kind is both the name's ending and the
// key to the column list: form sale with "attach" gives saleattach. The result is true on every
// path, also after a refused name or an exception, so it tells nothing about success.
bool TImportStructDef::CompanionTable(const char* kind, bool flag, const std::string& schemaname,
                                      const std::string& transid, TStringList* list) {
    SQLScriptList = list;
    // The trimmed form name is what gets checked and built into the table's name.
    const std::string id = Trim(transid);
    if (!ValidName(schemaname, "schema name", false, true) || !ValidName(id, "form name")) return true;
    const std::string table = (schemaname.empty() ? "" : schemaname + ".") + id + kind;
    try {
        const bool found = Qopro->TableFound(table);
        if (flag && !found) {
            const std::string cols = CompanionColumns(kind, Dialect(), G().MsSql_Unicode_Char == "N");
            Additive("CreateTable=" + table + kSep + cols, [&] { Qopro->CreateTable(table, cols); });
        } else if (!flag && found) {
            DestructiveQuery("drop table " + table);
        }
    } catch (const std::exception&) {
    }
    return true;
}

bool TImportStructDef::DoWorkflowTable(bool flag, const std::string& schemaname, const std::string& transid,
                                       TStringList* list) {
    // Switching workflow off keeps the approval steps: the table is never dropped here.
    if (flag) return CompanionTable("workflow", true, schemaname, transid, list);
    // The list is taken over even though no statement follows, so later steps do not write to the
    // one set before.
    SQLScriptList = list;
    return true;
}

// The result counts here: on false, DoCreateField gives up the field before it adds a column. The
// name is checked here because it is put together from form and field.
bool TImportStructDef::CreateDCimageTable(const std::string& tablename) {
    if (!ValidName(tablename, "table name")) return false;
    // "dcimage" has no branch of its own in CompanionColumns and reaches the list at its end.
    Qopro->CreateTable(tablename, CompanionColumns("dcimage", Dialect(), false));
    // The provider reports failure through its error text, so an empty text after the call means
    // that the table was made.
    if (Qopro->ErrorStr.empty()) return true;
    if (G().DoDebug)
        G().DoDebug->Log(G().Qop_logstr + "\\uImportStructDef\\CreateDCimageTable - " + Qopro->ErrorStr);
    // Written whether or not there is a debug log, so the message also reaches the import's own
    // log.
    ImportLog(Qopro->ErrorStr);
    return false;
}
