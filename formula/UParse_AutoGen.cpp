// Auto numbers written after a save: the next number of a field's sequence row, taken under the row's
// lock in the caller's transaction, the first number of a dynamic prefix, and the copy of a parent's
// generated number.
#include "formula/UParse.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// x quoted, then lower-cased as a whole.
std::string q(const std::string& x) {
    // Callers compare the result with a column wrapped in SQLLower, so the literal must be folded
    // as well or a mixed-case name would not match its row.
    return LowerCase(QuotedStr(x));
}

// A stored count read as a whole number ("42", "42.0000").
long long CountValue(const std::string& text) {
    const std::string t = Trim(text);
    // A blank count reads as 0, so a row with an empty lastno hands out number 0 and is then set
    // to 1.
    if (t.empty()) return 0;
    return static_cast<long long>(std::llround(StrToFloat(t, FixedFormatSettings())));
}

// Another save made the row first: the duplicate-key code (SQLSTATE 23505 or 23000, MariaDB 1062) or a
// message that says "unique".
bool IsDuplicateKey(const std::exception& e) {
    // The message is tested before the cast so that an exception of another type than DbError can
    // still count as a duplicate.
    if (LowerCase(e.what()).find("unique") != std::string::npos) return true;
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    return d && (d->Code() == 1062 || d->SqlState() == "23505" || d->SqlState() == "23000");
}

}  // namespace

// Pads with zeros but never cuts: prefix "A-", lastno 42 and noofdigits 5 give "A-00042", while
// 123456 with 5 stays "A-123456". A noofdigits of 0 means no padding.
std::string TEVAL::SequenceNumberText(const std::string& prefix, long long lastno, int noofdigits) {
    const std::string digits = std::to_string(lastno);
    const int len = static_cast<int>(digits.size());
    return prefix + (noofdigits > len ? std::string(static_cast<size_t>(noofdigits - len), '0') : "") +
           digits;
}

// The lock text is a table hint on "ms sql", so it goes before WHERE; elsewhere it ends the
// statement, and "access" gets none. At the end it is joined on without an added space.
std::string TEVAL::SequenceLockingSelect(const std::string& kind, const std::string& table,
                                         const std::string& where, const std::string& forupdate) {
    if (kind == "ms sql") return "Select * FROM " + table + " " + forupdate + " WHERE " + where;
    return "Select * FROM " + table + " WHERE " + where + (kind == "access" ? std::string() : forupdate);
}

namespace {

// The sequence table of a pending record: the form's own one when it names it.
std::string SequenceTable(const TAutoGenRec& r) {
    const std::string t = Trim(r.SeqTable).empty() ? std::string("sequence") : Trim(r.SeqTable);
    // The name is concatenated into the SQL and cannot be quoted as a value, so anything but an
    // identifier is stopped here, before a statement is built.
    if (!IsValidIdent(t)) throw Exception("'" + t + "' is not a valid sequence table name");
    return t;
}

}  // namespace

std::string TEVAL::WholeNumberText(double v) {
    char buf[64];
    // "%.0f" alone would round 7.9 to "8"; truncating first gives "7". Truncating -0.5 leaves
    // negative zero, which prints as "-0" and is turned into "0" below.
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v));
    return std::string(buf) == "-0" ? "0" : buf;
}

void TEVAL::AutoGenPost(TAutoGenRec* arec, TQoProvider* provider) {
    autorec = arec;
    TDBManager& m = *provider->dbm;
    ModTable = m.GetXDS(std::move(ModTable));
    // The key column is the table name plus "id": TableName "orders" with RecordId 15 edits the
    // row where ordersid=15.
    ModTable->Edit(arec->Schema + arec->TableName, arec->TableName + "id=" + WholeNumberText(arec->RecordId));
    const std::string value =
        arec->RType == "auto" ? GetSequenceValue(arec, provider) : GetParentAutoValue(arec, provider);
    // GetParentAutoValue reads this field when a later record copies its parent's number, so a
    // parent has to be posted before its children. An empty value is stored and submitted like any
    // other.
    arec->Value = value;
    ModTable->Submit(arec->FieldName, value, "c");
    ModTable->Post();
}

// QSeq is shared by the sequence reads, so opening a new statement discards the rows of the
// previous one. Callers must finish with their row first and close QSeq themselves.
void TEVAL::OpenSequenceRow(TQoProvider* provider, const std::string& sql) {
    QSeq = provider->dbm->GetXDS(std::move(QSeq));
    QSeq->close();
    QSeq->setbuffered(true);
    SetStatementText(*QSeq, sql);
    QSeq->open();
}

std::string TEVAL::GetSequenceValue(TAutoGenRec* arec, TQoProvider* provider) {
    TGeneralFunctions& g = *provider->dbm->gf;
    const std::string& L = g.SQLLower;
    const std::string kind = provider->dbm->Connection->DbType;
    const std::string T = SequenceTable(*arec);
    const std::string fname = LowerCase(arec->FieldName);
    std::string S1 = L + "(TRANSTYPE)=" + q(arec->Transid) + " and " + L + "(FIELDNAME)=" + q(fname);
    // W1 must select the same row as S1, which is why both get the same tail: the update has to
    // hit the row that was locked.
    std::string W1 =
        L + "(TRANSTYPE) = " + q(arec->Transid) + " and " + L + "(FIELDNAME) = " + q(fname) + " ";
    // An active record takes the row flagged 'T' whatever its prefix; otherwise the prefix picks
    // the row.
    const std::string tail =
        arec->Active ? " and ACTIVESEQUENCE = 'T'" : " and " + L + "(prefix) =" + q(arec->Prefix);
    S1 += tail;
    W1 += tail;
    // One locking read: lastno and noofdigits are those of the locked row.
    OpenSequenceRow(provider,
                    SequenceLockingSelect(kind, UpperCase(arec->Schema) + UpperCase(T), S1, g.forupdate));
    ScopeExit closer([&sequence = *QSeq] { sequence.close(); });
    TClientDataSet& row = *QSeq->CDS;
    if (row.IsEmpty()) return {};
    const long long lastno = CountValue(row.FieldByName("lastno").AsString());
    const int digits = static_cast<int>(CountValue(row.FieldByName("noofdigits").AsString()));
    // The call reopens QSeq, so row must not be read after it. The dynamic prefix has its own row
    // and count, and this row's lastno stays unchanged.
    if (!arec->PrefixField.empty()) return GetPrefixFieldValue(arec, provider);
    const std::string number = SequenceNumberText(arec->Prefix, lastno, digits);
    // lastno holds the next number to give out, not the last one given: a stored 42 is returned as
    // 42 and the row moves on to 43.
    provider->ExecSQL("update " + arec->Schema + LowerCase(T) +
                          " set lastno = " + std::to_string(lastno + 1) + " where " + W1,
                      "", "", false);
    return number;
}

// Looks for the prefix's row without a lock, inserts it if missing, and otherwise takes the number
// from a locking read as GetSequenceValue does.
std::string TEVAL::GetPrefixFieldValue(TAutoGenRec* arec, TQoProvider* provider) {
    TDBManager& m = *provider->dbm;
    TGeneralFunctions& g = *m.gf;
    const std::string& L = g.SQLLower;
    const std::string kind = m.Connection->DbType;
    const std::string T = SequenceTable(*arec);
    const std::string table = UpperCase(arec->Schema) + UpperCase(T);
    const std::string S2 = L + "(TRANSTYPE)=" + q(arec->Transid) + " and " + L +
                           "(FIELDNAME)=" + q(arec->FieldName) + " and " + L + "(prefix)=" + q(arec->Prefix);
    const std::string W2 = L + "(TRANSTYPE) = " + q(arec->Transid) + " and " + L +
                           "(FIELDNAME) = " + q(arec->FieldName) + " and " + L +
                           "(prefix)=" + q(arec->Prefix);
    const std::string startItem = g.GetNthString(arec->PrefixField, 2, ',');
    const std::string digitsItem = g.GetNthString(arec->PrefixField, 3, ',');
    // With a start item of "100" and a digits item of "4", the first number is the prefix plus
    // "0100". Left blank, they mean start at 1 without padding.
    const long long start = startItem.empty() ? 1 : CountValue(startItem);
    int digits = digitsItem.empty() ? 0 : StrToInt(Trim(digitsItem));

    OpenSequenceRow(provider, "Select * FROM " + table + " WHERE " + S2);
    const bool missing = QSeq->CDS->IsEmpty();
    QSeq->close();
    if (missing) {
        std::unique_ptr<TXDS> ins(m.GetXDS(nullptr));
        ins->setbuffered(true);
        // lastno is stored as start + 1 because this save takes start itself, so no update
        // follows. The 'F' flag keeps the row out of the lookup for active sequences.
        SetStatementText(*ins, "insert into " + table +
                                   "(sequenceid, prefix,transtype,fieldname,activesequence,"
                                   "description,prefixfield,lastno,noofdigits) values(" +
                                   WholeNumberText(m.Gen_id(m.Connection)) + "," + QuotedStr(arec->Prefix) + "," +
                                   QuotedStr(arec->Transid) + "," + QuotedStr(arec->FieldName) + "," +
                                   QuotedStr("F") + "," + QuotedStr("~dynamic prefix") + "," +
                                   QuotedStr("'") + "," + std::to_string(start + 1) + "," +
                                   std::to_string(digits) + ")");
        try {
            RunStatement(*ins);
            return SequenceNumberText(arec->Prefix, start, digits);
        } catch (const std::exception& e) {
            g.DoDebug->Log(g.Qop_logstr + "\\uParse\\GetPrefixFieldValue - " + e.what());
            // A duplicate key falls through to the locking read below, which numbers from the
            // other save's row; any other failure goes to the caller.
            if (!IsDuplicateKey(e)) throw;
        }
    }
    // The row exists (or another save has just made it): number from it under its lock.
    OpenSequenceRow(provider, SequenceLockingSelect(kind, table, S2, g.forupdate));
    ScopeExit closer([&sequence = *QSeq] { sequence.close(); });
    TClientDataSet& row = *QSeq->CDS;
    if (row.IsEmpty()) return {};
    const long long lastno = CountValue(row.FieldByName("LASTNO").AsString());
    // The row's own digit count wins over the one in PrefixField, which remains only when the
    // column is absent or blank.
    if (TField* d = row.FindField("NOOFDIGITS"); d && !Trim(d->AsString()).empty())
        digits = static_cast<int>(CountValue(d->AsString()));
    const std::string number = SequenceNumberText(arec->Prefix, lastno, digits);
    provider->ExecSQL("update " + arec->Schema + LowerCase(T) +
                          " set lastno = " + std::to_string(lastno + 1) + " where " + W2,
                      "", "", false);
    return number;
}

// Returns the first record in the list whose Transid and FieldName match exactly, case included.
// Without a list or a match the result is empty, as it is while the parent's Value is still unset.
std::string TEVAL::GetParentAutoValue(TAutoGenRec* arec, TQoProvider* provider) {
    const TGeneralFunctions& g = *provider->dbm->gf;
    if (!g.AutoGenData) return {};
    for (const auto& r : *g.AutoGenData)
        if (r->Transid == arec->ParentTransid && r->FieldName == arec->ParentFldName) return r->Value;
    return {};
}
