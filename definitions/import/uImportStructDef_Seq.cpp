// The sequence rows of auto-number fields: one row per form, field and prefix in the schema's sequence
// table, inserted for a new form and kept in step with a field's sequence definitions. A row the
// whole-form handler cannot write fails the form's import.
#include "definitions/import/uImportStructDef.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/StructDefText.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using structdeftext::Txt;

namespace {

// Spaces around the number are allowed and the range is that of 64 bits. SaveFieldSequences puts
// such values into its statements without quotes, so this test has to come before the text is
// built.
bool IsInteger(const std::string& s) {
    int64_t v = 0;
    return TryStrToInt64(Trim(s), v);
}

// The quoted first character of the active flag, upper-cased; '' when empty.
std::string ActiveLetter(const std::string& a45) {
    // "true" becomes 'T' and "false" becomes 'F', quotes included.
    return QuotedStr(UpperCase(Copy(a45, 1, 1)));
}

// The rows of `sql` as the values of `columns`, read on a fresh dataset of `dbm`.
std::vector<std::vector<std::string>> ReadRows(TDBManager& dbm, const std::string& sql,
                                               const std::vector<std::string>& columns) {
    // The pointer frees the dataset on the way out, also when opening or reading throws; the error
    // itself goes to the caller.
    std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
    d->setbuffered(true);
    SetStatement(*d, sql);
    d->open();
    std::vector<std::vector<std::string>> rows;
    for (d->first(); !d->eof(); d->next()) {
        // Values stand in the order of the columns asked for, and callers pick them by that
        // position. The rows are copied out before the dataset closes, so a caller can run other
        // statements while it goes through them.
        std::vector<std::string> row;
        for (const std::string& c : columns) row.push_back(d->fieldbyname(c).AsString());
        rows.push_back(std::move(row));
    }
    d->close();
    return rows;
}

}  // namespace

// Walks the form's XML and inserts a row for each auto-number sequence whose prefix the form does
// not have yet. Rows that exist are left as they are, so running numbers survive a second import.
// Later changes to a definition are the work of SaveFieldSequences.
void TImportStructDef::CreateSeqInfo(const std::string& transid, const std::string& schemaname,
                                     TXMLDocument& txml) {
    Trace("Create SeqInfo for transid " + transid);
    // The schema may arrive with its dot: "crm." and "crm" both give the prefix "crm.", and an
    // empty name gives none. The name is checked without the dot.
    const std::string bare = !schemaname.empty() && schemaname.back() == '.'
                                 ? schemaname.substr(0, schemaname.size() - 1)
                                 : schemaname;
    if (!ValidName(bare, "schema name", false, true)) return;
    const std::string prefix = bare.empty() ? "" : bare + ".";
    TDBManager& dbm = *Qopro->dbm;
    // A row that cannot be written leaves its field without numbers: the form's import fails with the
    // server's message. A sequence table that cannot be read is only traced.
    std::string writing;
    try {
        // Read once, ahead of the loop. If this read throws, no write has begun, so the handler
        // below traces the error and the import goes on.
        const auto existing = ReadRows(dbm,
                                       "select * from " + prefix + "sequence  where " + Lower() +
                                           "(transtype)=" + QuotedStr(LowerCase(transid)),
                                       {"prefix"});
        TXMLNode root = txml.DocumentElement();
        for (const TXMLNode& field : root.ChildElements()) {
            // Other nodes under the root, and fields with another mode of entry, have no sequences
            // to write.
            if (field.Attribute("cat") != "field" ||
                !SameText(Txt(field, formcode::kFieldModeOfEntry), "autogenerate"))
                continue;
            const TXMLNode a7 = field.FindNode(formcode::kFieldDetails);
            const TXMLNode a41 = a7 ? a7.FindNode(formcode::kDetailsSequence) : TXMLNode();
            // A field without details or without a sequence node is passed over silently.
            if (!a41) continue;
            for (const TXMLNode& seq : a41.ChildElements()) {
                const std::string a42 = Txt(seq, formcode::kSequencePrefix),
                                  a43 = Txt(seq, formcode::kSequenceDescription),
                                  a53 = Txt(seq, formcode::kSequencePrefixField);
                std::string a54 = Trim(Txt(seq, formcode::kSequenceDigits));
                // Missing digits count as 0; any other text that is not a number skips the
                // sequence with a line in the import log.
                if (a54.empty()) a54 = '0';
                if (!IsInteger(a54)) {
                    ImportLog("Sequence " + a42 + " of " + transid + "." + field.NodeName() +
                              ": the number of digits '" + a54 +
                              "' is not an integer; the sequence is skipped");
                    continue;
                }
                // Anything but "false" is active, an empty flag included. ActiveLetter, used by
                // SaveFieldSequences, goes by the first letter instead.
                const std::string active =
                    LowerCase(Txt(seq, formcode::kSequenceActive)) == "false" ? "F" : "T";
                bool found = false;
                for (const auto& row : existing)
                    if (SameText(row[0], a42)) found = true;
                if (found) {
                    Trace("Set Sequence in " + transid + " <<Sequence [ Name=" + a42 +
                          " ] Already Exist...!>>");
                    continue;
                }
                // Filled just before the first step of the write. The handler at the end tells by
                // it whether an error is traced or fails the form, and names the sequence in the
                // message.
                writing = "The sequence " + a42 + " of " + transid + "." + field.NodeName() +
                          " could not be written";
                // The generated number is formatted without decimals, as it goes into the
                // statement as plain text.
                const std::string id = FormatFloat("0", dbm.Gen_id(dbm.Connection));
                // A new row starts with lastno 1; the start number of the definition is not read
                // here. The digits pass through a number, so "06" is written as 6.
                Exec("insert into " + prefix +
                     "sequence(sequenceid,prefix,transtype,fieldname,activesequence,description,lastno,"
                     "prefixfield,noofdigits) values(" +
                     id + "," + QuotedStr(a42) + "," + QuotedStr(transid) + "," +
                     QuotedStr(field.NodeName()) + "," + QuotedStr(active) + "," + QuotedStr(a43) + ",1," +
                     QuotedStr(a53) + "," + IntToStr(StrToInt(a54)) + ")");
                Trace("Set Sequence in " + transid + " Seq_Name : " + a42 + " <OK>");
            }
        }
    } catch (const std::exception& e) {
        Trace("Set Sequence in " + transid + " <error> " + e.what());
        // An empty text means that no row was being written yet, and then the trace above is all
        // that happens.
        if (!writing.empty()) throw Exception(writing + ": " + e.what());
    }
}

// Pairs the stored rows of a field with the definition by prefix and notes each match as "s", row
// id, "=" and start number. Row 12 whose definition starts at 100 gives "s12=100". Rows whose
// prefix the definition does not have get no entry.
void TImportStructDef::FillSeqIdList(pFld fd, const std::string& schemaname, const std::string& transid) {
    // Emptied before the name check, so a refused schema name leaves an empty list and not the
    // entries of the field before.
    SeqIdList.Clear();
    if (!ValidName(schemaname, "schema name", false, true)) return;
    const std::string prefix = schemaname.empty() ? "" : schemaname + ".";
    try {
        const auto rows = ReadRows(*Qopro->dbm,
                                   "select sequenceid, prefix from " + prefix +
                                       "sequence where transtype = " + QuotedStr(transid) + " and " +
                                       Lower() + "(fieldname) = " + QuotedStr(LowerCase(fd->FieldName)),
                                   {"sequenceid", "prefix"});
        for (const auto& row : rows) {
            // Without a sequence node there is nothing to pair, and the list stays empty.
            if (!fd->SequenceNode) break;
            for (const TXMLNode& seq : fd->SequenceNode.ChildElements())
                if (Txt(seq, formcode::kSequencePrefix) == Trim(row[1]))
                    SeqIdList.Add(
                        Concat("s", Trim(row[0]), "=", Trim(Txt(seq, formcode::kSequenceStartNumber))));
        }
    } catch (const std::exception& e) {
        Trace("FillSeqIdList: " + std::string(e.what()));
    }
}

// Brings the rows of one field in line with its definition. A sequence without a row is inserted;
// one whose row is listed in tempseqid is updated and taken off that list. What is left there
// afterwards is what DeleteStaleSequences removes, so that call has to come after this one.
void TImportStructDef::SaveFieldSequences(const TXMLNode& seqnode, const std::string& schemaname,
                                          const std::string& transid, const std::string& fieldname) {
    if (!seqnode || !ValidName(schemaname, "schema name", false, true)) return;
    const std::string prefix = schemaname.empty() ? "" : schemaname + ".";
    const std::string L = Lower();
    TDBManager& dbm = *Qopro->dbm;
    for (TXMLNode seq : seqnode.ChildElements()) {
        // The try is inside the loop: an error with one sequence is traced, and the next one is
        // still handled.
        try {
            const std::string a42 = Txt(seq, formcode::kSequencePrefix),
                              a43 = Txt(seq, formcode::kSequenceDescription),
                              a44 = Trim(Txt(seq, formcode::kSequenceStartNumber));
            const std::string a45 = Txt(seq, formcode::kSequenceActive);
            // Kept as nodes because a missing node and an empty one mean different things in the
            // update below.
            const TXMLNode a53 = seq.FindNode(formcode::kSequencePrefixField),
                           a54 = seq.FindNode(formcode::kSequenceDigits);
            const std::string a54text = a54 ? Trim(a54.Text()) : "";
            auto bad = [&](const char* what, const std::string& value) {
                ImportLog("Sequence " + a42 + " of " + transid + "." + fieldname + ": the " + what + " '" +
                          value + "' is not an integer; the sequence is skipped");
            };
            if (!a54text.empty() && !IsInteger(a54text)) {
                bad("number of digits", a54text);
                continue;
            }
            // Form and field are compared in lower case, the prefix as written.
            const auto rows = ReadRows(dbm,
                                       "select sequenceid, lastno from " + prefix + "sequence where " + L +
                                           "(transtype) = " + QuotedStr(LowerCase(transid)) + " and " + L +
                                           "(fieldname) = " + QuotedStr(LowerCase(fieldname)) +
                                           " and prefix = " + QuotedStr(a42),
                                       {"sequenceid"});
            if (rows.empty()) {
                // A new row needs its start number, which becomes lastno, so a sequence without a
                // usable one is skipped.
                if (!IsInteger(a44)) {
                    bad("start number", a44);
                    continue;
                }
                const std::string id = FormatFloat("0", dbm.Gen_id(dbm.Connection));
                const std::string sql =
                    "insert into " + prefix +
                    "sequence(sequenceid, prefix,transtype,fieldname,activesequence,description,prefixfield,"
                    "lastno,noofdigits) values(" +
                    id + "," + QuotedStr(a42) + "," + QuotedStr(transid) + "," + QuotedStr(fieldname) + "," +
                    ActiveLetter(a45) + "," + QuotedStr(a43) + "," + (a53 ? QuotedStr(a53.Text()) : "''") +
                    "," + a44 + "," + (a54text.empty() ? "0" : a54text) + ")";
                AdditiveQuery(sql);
                // The new row joins the list under its fresh id: id 31 with start number 1 gives
                // "s31=1".
                SeqIdList.Add(Trim("s" + id + "=" + a44));
                continue;
            }
            const std::string id = Trim(rows.front()[0]);
            const int entry = tempseqid.IndexOfName("s" + id);
            // A row that exists but is not listed is left untouched.
            if (entry < 0) continue;
            const std::string old = Trim(tempseqid.ValueFromIndex(entry));
            // For the digits, a missing node gives 6 and an empty one 0. For the prefix field, a
            // missing node leaves the column as it is and an empty one clears it.
            const std::string digits = a54 ? (a54text.empty() ? "0" : a54text) : "6";
            std::string sql = "update " + prefix + "sequence set prefix = " + QuotedStr(a42);
            if (a53) sql += ",prefixfield = " + QuotedStr(a53.Text());
            sql += ",noofdigits = " + digits + ",activesequence = " + ActiveLetter(a45);
            // lastno is the running count, so it is written only when the start number was changed
            // or the node asks for it with r = "t". With the entry "s12=100", a definition of 100
            // leaves the count alone and one of 500 sets it to 500.
            if (a44 != old || seq.Attribute("r") == "t") {
                if (!IsInteger(a44)) {
                    bad("start number", a44);
                    continue;
                }
                sql += ", lastno = " + a44;
                // The request counts as met, so the attribute goes back to "f".
                if (seq.HasAttribute("r")) seq.SetAttribute("r", "f");
            }
            sql += " where sequenceid = " + id;
            AdditiveQuery(sql);
            // Comes after the update, so an error before this point leaves the entry in the list.
            tempseqid.Delete(entry);
        } catch (const std::exception& e) {
            Trace("SaveFieldSequences: " + std::string(e.what()));
        }
    }
}

void TImportStructDef::DeleteStaleSequences(const std::string& schemaname,
                                            const std::string& otherschemaname) {
    // The ids in the list are deleted from one schema's table. If the field moved between schemas,
    // nothing is deleted here.
    if (otherschemaname != schemaname || !ValidName(schemaname, "schema name", false, true)) return;
    const std::string prefix = schemaname.empty() ? "" : schemaname + ".";
    for (int i = 0; i < tempseqid.Count(); ++i) {
        // Takes the "s" off the entry's name: "s12" gives 12. A name that leaves no number is
        // passed over, since the id goes into the statement without quotes.
        const std::string id = Copy(tempseqid.Names(i), 2);
        if (!IsInteger(id)) continue;
        DestructiveQuery("delete from " + prefix + "sequence  where sequenceid = " + id);
    }
}
