// The field handlers of the schema change executor: a field's column, its foreign key, its image table,
// its relation rows and its sequence rows follow the definition.
#include "definitions/import/uImportStructDef.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Stands between the parts of a change line. The CreateField and EditField lines here share one
// order: table, column, type letter, width, decimals. A numeric column of width 10 with 2 decimals
// ends in "n", "10" and "2", each after one separator.
const char* const kSep = kChangeLineSeparator;

// The decimals of a field's column: the stored decimals when the definition gives them, else the field's
// own (a column without them would round the field's values).
int ColumnDecimals(const TFld& fd) {
    // With DBDec 4 and Dec 2 the column gets 4 decimals; with DBDec 0 it gets the field's 2.
    return fd.DBDec > 0 ? fd.DBDec : fd.Dec;
}

// Compared without regard to case, so "AutoGenerate" in a definition counts too.
bool IsAutoGenerate(const TFld& fd) {
    return SameText(fd.ModeofEntry, "autogenerate");
}

}  // namespace

// Sets the members that the helpers below read instead of taking them as arguments: tname, fname,
// dtype and stable. It has to run before ForeignKey, AddForeignKey or CreateKeyColumn, and each
// field overwrites the values of the one before. False means a name was refused and no statement
// may be built from it.
bool TImportStructDef::DeriveField(pFld fd, const std::string& schemaname, const std::string& transid) {
    tname = Qualified(schemaname, fd->Tablename);
    fname = LowerCase(fd->FieldName);
    // One lower-case letter stands for the type from here on: "Numeric" gives "n", "Image" gives
    // "i".
    dtype = LowerCase(Copy(fd->DataType, 1, 1));
    // The part after the first dot is the bare table: "crm.customer" gives "customer", and a name
    // without a dot is taken whole.
    const size_t dot = fd->Sourcetable.find('.');
    stable = dot == std::string::npos ? fd->Sourcetable : fd->Sourcetable.substr(dot + 1);
    // True is returned before any name was checked, so a caller must test SaveValue itself before
    // it uses the derived names.
    if (!fd->SaveValue) return true;  // nothing of this field reaches a statement
    if (!ValidName(transid, "form name") || !ValidName(schemaname, "schema name", false, true) ||
        !ValidName(fd->Tablename, "table name") || !ValidName(fname, "field name"))
        return false;
    return true;
}

// Builds the constraint from the derived names. Field custid of form sale with source table
// crm.customer gives the name FK_custid_sale and refers to the column customerid. DoDeleteField
// puts the same name together to drop the constraint, so the two must change together.
std::string TImportStructDef::ForeignKey(const std::string& transid, const std::string& source) const {
    const std::string name = "FK_" + fname + "_" + transid;
    if (Dialect() == "access" || Dialect() == "ms sql") {
        // Schema and table are bracketed apart: [crm].[customer].
        const size_t dot = source.find('.');
        const std::string ref = dot == std::string::npos
                                    ? "[" + source + "]"
                                    : "[" + source.substr(0, dot) + "].[" + source.substr(dot + 1) + "]";
        return name + " FOREIGN KEY([" + fname + "]) REFERENCES " + ref + " ( " + stable + "id ) ";
    }
    return name + " FOREIGN KEY(" + fname + ") REFERENCES " + source + " ( " + stable + "id ) ";
}

// The source goes into the statement both whole and as the bare table in stable, so both are
// checked. DeriveField has checked tname and fname before.
bool TImportStructDef::AddForeignKey(const std::string& transid, const std::string& source, bool zeroFirst) {
    if (!ValidName(source, "source table", true) || !ValidName(stable, "source table")) return false;
    s = ForeignKey(transid, source);
    return Additive("AddConstraint=" + tname + kSep + s, [&] {
        Trace("Adding Constraint " + s + "in table " + tname);
        // DoCreateField asks for this because it has just added the column, whose existing rows
        // hold null. DoSourceKeyChange passes false and replaces the nulls in its own last step.
        if (zeroFirst) {
            Exec("update " + tname + " set " + fname + "=0 where " + fname + " is null");
            const int i = AddedNumericFields.IndexOfName(tname);
            if (i >= 0) AddedNumericFields.Delete(i);  // its columns are zeroed already
        }
        Checked([&] { Qopro->AddConstraint(tname, s); });
    });
}

// A key column is numeric 16,0 whatever type and width the field itself states. The caller has to
// make sure first that the column is missing.
void TImportStructDef::CreateKeyColumn() {
    Additive("CreateField=" + tname + kSep + fname + kSep + "n" + kSep + "16" + kSep + "0", [&] {
        Checked([&] { Qopro->CreateField(tname, fname, "n", 16, 0); });
        AddNumericField(tname, fname);
    });
}

bool TImportStructDef::AddMDRelation(const std::string& mstruct, const std::string& dstruct,
                                     const std::string& mfield, const std::string& dfield,
                                     const std::string& rtype) {
    // A form imported again (a forced re-install) names the same relation again: it replaces its row
    // instead of adding a second one.
    AdditiveQuery("delete from qorelations where mstruct =" + QuotedStr(mstruct) +
                  " and dstruct =" + QuotedStr(dstruct) + " and mfield =" + QuotedStr(mfield) +
                  " and dfield =" + QuotedStr(dfield) + " and rtype =" + QuotedStr(rtype));
    // The result is that of the insert alone; the delete before it may well match nothing. Since
    // the delete compares all five values, a row that differs in one of them, such as rtype,
    // stays.
    return AdditiveQuery("insert into qorelations(mstruct,dstruct,mfield,dfield,rtype) values(" +
                         QuotedStr(mstruct) + "," + QuotedStr(dstruct) + "," + QuotedStr(mfield) + "," +
                         QuotedStr(dfield) + "," + QuotedStr(rtype) + ")");
}

// The kinds differ in the type of img: varBinary(MAX), bytea or blob. A kind not named here gets
// the last list with its varchar2 column. The change line carries the whole column list after the
// separator.
bool TImportStructDef::CreateImageTable(const std::string& tablename) {
    std::string cols;
    const std::string k = Dialect();
    // ftype holds the image's file type ("jpeg" included) on every kind.
    if (k == "ms sql")
        cols = "recordid numeric(16,0), img varBinary(MAX), blobno numeric(3), ftype varchar(10)";
    else if (k == "mysql")
        cols = "recordid numeric(16,0), img blob, blobno numeric(3), ftype varchar(10)";
    else if (k == "postgre")
        cols = "recordid numeric(16,0), img bytea, blobno numeric(3), ftype varchar(10)";
    else
        cols = "recordid numeric(16), img blob, blobno numeric(3), ftype varchar2(10)";
    return Additive("CreateTable=" + tablename + kSep + cols,
                    [&] { Checked([&] { Qopro->CreateTable(tablename, cols); }); });
}

// Matches the rows that have the form on the master side. Rows with the form as dstruct are the
// business of DoDeleteDetailRelations.
bool TImportStructDef::DeleteMasterRelations(const std::string& fieldname, const std::string& transid) {
    return DestructiveQuery("delete from qorelations where mstruct =" + QuotedStr(transid) +
                            " and mfield =" + QuotedStr(fieldname) + " and rtype = 'md'");
}

// An empty field name leaves out the second condition, and the rows of the whole form go. The
// schema name is put into the statement unchecked, so callers check it first: DoDeleteField
// through DeriveField, DoModeOfEntryChange directly.
void TImportStructDef::DeleteFieldSequences(const std::string& fieldname, const std::string& schemaname,
                                            const std::string& transid) {
    const std::string L = Lower();
    std::string sql = "delete from " + (schemaname.empty() ? "" : schemaname + ".") + "sequence where " + L +
                      "(transtype) = " + QuotedStr(LowerCase(transid));
    if (!fieldname.empty()) sql += " and " + L + "(fieldname) = " + QuotedStr(LowerCase(fieldname));
    DestructiveQuery(sql);
}

// Handles a field in the order its parts depend on each other: derived names, image table or
// sequence rows, DC image table, column, foreign key, relation row. It can run for a field that
// already has its column: the column steps are skipped then, while sequence and relation rows are
// still written. The returned text is empty on every path.
std::string TImportStructDef::DoCreateField(pFld fd, const std::string& schemaname,
                                            const std::string& transid, TStringList* list) {
    SQLScriptList = list;
    Trace("Create Field " + fd->FieldName + "in transid " + transid);
    if (!DeriveField(fd, schemaname, transid)) return {};
    if (!fd->SaveValue) return {};
    // FieldNotInTable is given the column name alone, so the table has to be known from tname,
    // which DeriveField set just before.
    RefreshColumnCheck();
    if (dtype == "i") {
        // An image field lives in a table of its own, named after form and field: form sale with
        // field photo gives salephoto. It returns before the column steps, so the DC's table gets
        // no column for it.
        imgtblname = Qualified(schemaname, transid + fname);
        if (!Qopro->TableFound(imgtblname)) CreateImageTable(imgtblname);
        return {};
    }
    if (IsAutoGenerate(*fd)) {
        // FillSeqIdList clears and refills SeqIdList, and SaveFieldSequences appends the rows it
        // inserts to the same list, so the order matters. DeleteStaleSequences comes last, when
        // the rows still wanted have been taken off its list.
        FillSeqIdList(fd, schemaname, transid);
        SaveFieldSequences(fd->SequenceNode, schemaname, transid, fd->FieldName);
        DeleteStaleSequences(schemaname, schemaname);
    }
    // The field of frame 2 that is named dc2_image brings its own table. If that table cannot be
    // made, the field gets neither column nor relation row.
    if (fname == "dc" + IntToStr(fd->FrameNo) + "_image") {
        const std::string dcimage = transid + fname;
        if (!Qopro->TableFound(dcimage) && !CreateDCimageTable(dcimage)) return {};
    }
    if (fd->SourceKey) {
        // The foreign key hangs on the new column: a column that is already there gets no
        // constraint here.
        if (FieldNotInTable(fname)) {
            CreateKeyColumn();
            if (!fd->CField.empty()) {
                // Writes back into the caller's definition: the source table loses its schema
                // part, and no constraint is added for such a field. A field marked Empty goes
                // without a constraint as well.
                fd->Sourcetable = stable;
            } else if (!fd->Empty) {
                AddForeignKey(transid, fd->Sourcetable, true);
            }
        }
    } else if (FieldNotInTable(fname)) {
        const int dec = ColumnDecimals(*fd);
        Additive("CreateField=" + tname + kSep + fname + kSep + dtype + kSep + IntToStr(fd->Width) + kSep +
                     IntToStr(dec),
                 [&] {
                     Checked([&] { Qopro->CreateField(tname, fname, dtype, fd->Width, dec); });
                     // Columns of other types are not registered, as zero is a starting value for
                     // numbers only.
                     if (dtype == "n") AddNumericField(tname, fname);
                 });
    }
    // The source form is the master side and this form the detail side. With either source value
    // empty there is no relation to record.
    if (!fd->SourceField.empty() && !fd->SourceTransid.empty())
        AddMDRelation(fd->SourceTransid, transid, fd->SourceField, fname, "md");
    return {};
}

// Removes what hangs on the column before the column itself: sequence rows, then the foreign key,
// then the column. A server such as SQL Server refuses to drop a column that a constraint still
// uses.
std::string TImportStructDef::DoDeleteField(pFld fd, const std::string& schemaname,
                                            const std::string& transid, TStringList* list) {
    SQLScriptList = list;
    Trace("Delete Field " + fd->FieldName + "from transid " + transid);
    if (!fd->SaveValue) return {};
    if (!DeriveField(fd, schemaname, transid)) return {};
    try {
        if (dtype == "i") {
            imgtblname = Qualified(schemaname, transid + fname);
            if (TableNotShared(fd->Tablename, transid)) DestructiveQuery("drop table " + imgtblname);
        } else {
            if (IsAutoGenerate(*fd)) DeleteFieldSequences(fd->FieldName, schemaname, transid);
            if (fd->SourceKey)
                DestructiveQuery("alter table " + tname + " drop constraint " + "FK_" + fname + "_" +
                                 transid);
            if (FieldNotShared(fname, fd->Tablename, transid)) {
                const std::string sql = "alter table " + tname + " drop column " + fname;
                Destructive("Query=" + sql, [&] {
                    // Asked inside the step, right before the drop, so a column that is already
                    // gone raises no error.
                    if (Qopro->FieldFound(fname, tname)) Exec(sql);
                });
            }
        }
    } catch (const std::exception& e) {
        // The design tables could not be read: nothing is dropped.
        Trace("Shared-use check failed: " + std::string(e.what()));
    }
    // Stands outside the try, so the relation rows go for image fields and after a failed
    // shared-use check too.
    DeleteMasterRelations(fd->FieldName, transid);
    return {};
}

std::string TImportStructDef::DoSourceKeyChange(pFld fd, const std::string& schemaname,
                                                const std::string& transid, TStringList* list) {
    SQLScriptList = list;
    Trace("Source Key Change for Field " + fd->FieldName + "in transid " + transid);
    if (!DeriveField(fd, schemaname, transid)) return {};
    if (!fd->SaveValue) return {};
    RefreshColumnCheck();
    // Stays false when the check throws, which leaves the column as it is.
    bool notShared = false;
    try {
        notShared = FieldNotShared(fname, fd->Tablename, transid);
    } catch (const std::exception& e) {
        Trace("Shared-use check failed: " + std::string(e.what()));
    }
    if (fd->SourceKey) {
        if (notShared) {
            // Three cases: a missing column is created as a key, one whose field is not "n" with
            // width 16 is changed to numeric 16,0, and a field of "n" and 16 needs nothing.
            if (FieldNotInTable(fname)) {
                CreateKeyColumn();
            } else if (dtype != "n" || fd->Width != 16) {
                Qopro->EditField(tname, fname, "n", 16, 0);
                if (Qopro->ErrorStr.empty()) AddNumericField(tname, fname);
            }
        }
        if (!fd->CField.empty()) {
            fd->Sourcetable = stable;
        } else if (!fd->Empty) {
            AddForeignKey(transid, fd->Sourcetable, false);
        }
    } else {
        if (notShared) {
            // The column is dropped rather than edited and comes back with the field's own type,
            // width and decimals, so the key values in it are not carried over.
            const std::string sql = "alter table " + tname + " drop column " + fname;
            Destructive("Query=" + sql, [&] {
                if (Qopro->FieldFound(fname, tname)) Exec(sql);
            });
        }
        AdditiveQuery("alter table " + tname + " add " +
                      Qopro->GetJoinStr(fname, dtype, fd->Width, ColumnDecimals(*fd), false));
        DeleteMasterRelations(fd->FieldName, transid);
    }
    // Serves both directions of the change. It comes last because the column may have been created
    // or added again just above.
    if (dtype == "n") AdditiveQuery("update " + tname + " set " + fname + "=0 where " + fname + " is null");
    return {};
}

// Hands back what EditField returns, unlike the other handlers here, whose text is empty. When
// only comparing, the edit is written as a change line if there is a list, and the table is not
// touched.
std::string TImportStructDef::DoFieldBasicPropertiesChange(pFld fd, const std::string& schemaname,
                                                           const std::string& transid, TStringList* list) {
    if (!fd->SaveValue) return {};
    Trace("Basid Field Properties Change for Field " + fd->FieldName + "in transid " + transid);
    SQLScriptList = list;
    if (!DeriveField(fd, schemaname, transid)) return {};
    const int dec = ColumnDecimals(*fd);
    if (CompareOnly) {
        if (SQLScriptList)
            SQLScriptList->Add("EditField=" + tname + kSep + fname + kSep + dtype + kSep +
                               IntToStr(fd->Width) + kSep + IntToStr(dec));
        return {};
    }
    return Qopro->EditField(tname, fname, dtype, fd->Width, dec);
}

std::string TImportStructDef::DoSaveValueChange(pFld fd, const std::string& schemaname,
                                                const std::string& transid, TStringList* list) {
    Trace("Save Value Change for Field " + fd->FieldName + "in transid " + transid);
    // A field that is stored from now on is treated like a new one; a column that already exists
    // is left alone by the checks in DoCreateField.
    if (fd->SaveValue) return DoCreateField(fd, schemaname, transid, list);
    return DoDeleteField(fd, schemaname, transid, list);
}

// The old field is asked first, so one branch runs at most: numbering that ends takes its rows
// away under the old form and schema, numbering that begins writes rows under the new ones.
std::string TImportStructDef::DoModeOfEntryChange(pFld nfd, pFld ofd, const std::string& nschemaname,
                                                  const std::string& oschemaname, const std::string& ntransid,
                                                  const std::string& otransid, TStringList* list) {
    Trace("ModeOfEntry Change for Field " + nfd->FieldName + "in transid " + ntransid);
    SQLScriptList = list;
    if (IsAutoGenerate(*ofd)) {
        // DeriveField is not called here, so the schema name is checked on the spot. The three
        // calls of the other branch check theirs themselves.
        if (ValidName(oschemaname, "schema name", false, true))
            DeleteFieldSequences(ofd->FieldName, oschemaname, otransid);
    } else if (IsAutoGenerate(*nfd)) {
        FillSeqIdList(nfd, nschemaname, ntransid);
        SaveFieldSequences(nfd->SequenceNode, nschemaname, ntransid, nfd->FieldName);
        DeleteStaleSequences(nschemaname, oschemaname);
    }
    return {};
}
