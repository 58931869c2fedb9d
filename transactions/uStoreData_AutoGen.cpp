// Auto numbers: the form type's auto-generated fields with their prefixes, numbers taken from sequence rows
// under a row lock, dynamic prefixes, the user's prefix choice, exemptions and the uniqueness check.
#include "transactions/uStoreData.h"

#include <utility>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

std::string AutoNumberText(const std::string& prefix, int noofdigits, const std::string& lastno) {
    const int len = static_cast<int>(lastno.size());
    return prefix + (noofdigits > len ? std::string(static_cast<size_t>(noofdigits - len), '0') : "") + lastno;
}

std::string TemporaryAutoNumber(int connectNo, int memNo) {
    const auto pad = [](std::string text, size_t width) {
        return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
    };
    return pad(std::to_string(connectNo), 4) + pad(std::to_string(memNo), 3);
}

namespace {

std::string q(const std::string& x) {
    return LowerCase(QuotedStr(x));
}
std::string Q(const std::string& x) {
    return QuotedStr(x);
}

// The key of the transaction lock that queues the sessions taking numbers from one field's sequence rows
// on PostgreSQL (FNV-1a over the schema, table, form type and field). A row lock alone does not queue
// them: each advance makes a new row version, and every session waiting for the row wakes when its holder
// commits and races for it, so under many sessions some wait far longer than others. The advisory lock's
// waiters are served in turn. Two fields whose keys collide only share a queue.
long long SequenceTurnKey(const std::string& schemaTable, const std::string& transid,
                          const std::string& field) {
    unsigned long long h = 1469598103934665603ULL;
    for (const std::string* part : {&schemaTable, &transid, &field}) {
        for (const char c : LowerCase(*part)) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        h ^= 0x1f;
        h *= 1099511628211ULL;
    }
    return static_cast<long long>(h);
}

// MySQL and MariaDB report a lock wait that timed out as 1205; that select is tried again.
bool IsLockWaitTimeout(const std::exception& e) {
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    return d && d->Code() == 1205;
}

// Another session inserted the same row first: the server's message says "unique", or its duplicate-key
// code says so where the message does not (MariaDB 1062, SQLSTATE 23505).
bool IsUniqueViolation(const std::exception& e) {
    if (LowerCase(e.what()).find("unique") != std::string::npos) return true;
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    return d && (d->Code() == 1062 || d->SqlState() == "23505");
}

std::string CellText(const TXMLNode& row, const std::string& name) {
    const TXMLNode n = row.FindNodeIgnoringCase(name);
    return n ? n.Text() : std::string();
}

}  // namespace

// The temporary number of post-save numbering, with its pending-number entry queued for the post.
std::string TStoreData::QueueTemporaryNumber(const std::string& FieldName, const std::string& Prefix,
                                             const std::string& SeqTable, bool Active, const std::string& PrefixField) {
    TGeneralFunctions& g = G();
    const std::string temp = TemporaryAutoNumber(connection->ConnectNo, g.AutoMemNo);
    auto e = std::make_unique<TAutoGenRec>();
    e->Transid = fTransType;
    e->FieldName = FieldName;
    e->Prefix = Prefix;
    e->Schema = CompanyName();
    e->TableName = TableName;
    e->RType = "auto";
    e->MemNo = temp;
    e->RecordId = NewRecId;
    e->Rowno = 1;
    e->RecordidUpdated = true;
    e->Active = Active;
    e->PrefixField = PrefixField;
    e->SeqTable = SeqTable;
    if (!g.AutoGenData) g.AutoGenData = std::make_unique<TAutoGenList>();
    g.AutoGenData->push_back(std::move(e));
    ++g.AutoMemNo;
    return temp;
}

std::string TStoreData::SequenceTableName() {
    if (!structdef->GetField("Qop_SeqTable")) return "Sequence";
    const std::string t = Trim(GetFieldValue("Qop_SeqTable", 1));
    if (t.empty()) return "Sequence";
    if (!IsValidIdent(t)) throw EDatabaseError("'" + t + "' is not a valid sequence table name");
    return t;
}

bool TStoreData::AutoGenFieldsCacheable() const {
    const TGeneralFunctions& g = G();
    return !g.IsService && IsBareName(fTransType) && IsBareName(g.AppName);
}

std::string TStoreData::AutoGenCacheBase() const {
    const TGeneralFunctions& g = G();
    return g.StartPath + "Structures\\" + g.AppName + "\\" + fTransType;
}

bool TStoreData::AutoGenFieldsReadFromServer() const {
    if (AutogenFields.Count() > 0 || !structdef->HasAutoGenFields) return false;
    return !AutoGenFieldsCacheable() || !FileExists(AutoGenCacheBase() + ".pfx");
}

std::string TStoreData::AutoGenFieldsSql() {
    return "Select * FROM " + UpperCase(CompanyName()) + SequenceTableName() + " WHERE " + G().SQLLower +
           "(TRANSTYPE) = " + q(fTransType) + " order by activesequence desc ";
}

void TStoreData::LoadAutoGenFields() {
    if (AutogenFields.Count() > 0 || !structdef->HasAutoGenFields) return;
    TGeneralFunctions& g = G();
    const bool cacheable = AutoGenFieldsCacheable();
    if (!g.IsService && !cacheable) LogError("\\uStoreData\\LoadAutoGenFields - ", "cache file name refused: " + fTransType);
    const std::string folder = g.StartPath + "Structures\\" + g.AppName;
    const std::string base = AutoGenCacheBase();
    if (cacheable && FileExists(base + ".pfx")) {
        Prefixes.LoadFromFile(base + ".pfx");
        AutogenFields.LoadFromFile(base + ".agf");
        if (FileExists(base + ".pff")) PrefixFields.LoadFromFile(base + ".pff");
        for (int i = 0; i < Prefixes.Count(); ++i) {
            Autogentransid.Add(fTransType);
            AutoGenVals.Add("");
        }
        return;
    }
    const TXMLDocument d = Provider().ExecSQL(AutoGenFieldsSql(), "", "", true);
    const TXMLNode data = d.DocumentElement().FindNode("data");
    if (data)
        for (const TXMLNode& row : data.ChildElements()) {
            Prefixes.Add(LowerCase(CellText(row, "prefix")));
            PrefixFields.Add(LowerCase(CellText(row, "prefixfield")));
            AutogenFields.Add(LowerCase(CellText(row, "fieldname")));
            Autogentransid.Add(LowerCase(fTransType));
            AutoGenVals.Add("");
        }
    if (!cacheable) return;
    const std::string target = DirectoryExists(folder) ? base : fTransType;
    Prefixes.SaveToFile(target + ".pfx");
    PrefixFields.SaveToFile(target + ".pff");
    AutogenFields.SaveToFile(target + ".agf");
}

std::string TStoreData::AutoNumberOpen(TXDS& ds, const std::string& sql) {
    ds.close();
    ds.SetSqlText(sql);
    const int attempts = IsMySqlDialect(DbKind()) ? 99 : 1;
    for (int attempt = 1;; ++attempt) {
        try {
            ds.open();
            return {};
        } catch (const std::exception& e) {
            if (attempt >= attempts || !IsLockWaitTimeout(e)) throw;
        }
    }
}

bool TStoreData::AdvancesInOne(bool lock) const {
    if (!lock) return false;
    if (DbKind() == "postgre") return true;
    // MariaDB and MySQL through their client library (which takes several statements in one text), for a
    // session of its own (not a remote login's).
    return IsMySqlDialect(DbKind()) && connection && connection->Driver == "dbx" && !G().RemoteLogin;
}

TStoreData::TSequenceRowRead TStoreData::SequenceRowRead(
    const std::string& seqTable, const std::string& transid, const std::string& FieldName,
    const std::string& prefixField, const std::string& userPrefix, bool lock, bool advanceInOne) {
    TGeneralFunctions& g = G();
    const std::string& L = g.SQLLower;
    const std::string head = "Select * FROM " + UpperCase(CompanyName()) + seqTable;
    TSequenceRowRead r;
    std::string cond;
    if (!prefixField.empty()) {
        cond = L + "(TRANSTYPE)=" + q(transid) + " and " + L + "(FIELDNAME)=" + q(FieldName) + "and " + L +
               "(prefixfield)=" + q(prefixField);
        r.where = cond;
    } else {
        cond = L + "(TRANSTYPE)=" + q(transid) + " and " + L + "(FIELDNAME)=" + q(FieldName);
        r.where = L + "(TRANSTYPE) = " + q(transid) + " and " + L + "(FIELDNAME) = " + q(FieldName) + " ";
        const std::string extra =
            userPrefix.empty() ? " and ACTIVESEQUENCE = 'T'" : " and " + L + "(prefix) =" + q(userPrefix);
        r.activeRow = userPrefix.empty();
        cond += extra;
        r.where += extra;
    }
    if (DbKind() == "ms sql")
        r.sql = head + (lock ? " " + g.forupdate : std::string(" ")) + " WHERE " + cond;
    else
        r.sql = head + " WHERE " + cond + (lock && !advanceInOne ? g.forupdate : std::string());
    return r;
}

void TStoreData::SendPreviewAhead(const std::string& FieldName) {
    std::vector<std::unique_ptr<TXDS>> reads;
    const auto add = [&](const std::string& sql) {
        reads.push_back(MakeDataset());
        reads.back()->SetSqlText(sql);
    };
    std::string transid;
    if (AutoGenFieldsReadFromServer()) {
        // The field's place among the auto-generated fields is not known yet: the reads of the user's
        // prefix and of the active row go with the read of the rows, and go unused when the field turns out
        // to have no row, a prefix field, or a user's prefix.
        add(AutoGenFieldsSql());
        transid = LowerCase(fTransType);
    } else {
        const int i = AutogenFields.IndexOf(FieldName);
        if (i < 0 || (i < PrefixFields.Count() && !PrefixFields[i].empty())) return;
        transid = Autogentransid[i];
    }
    const std::string seqTable = SequenceTableName();
    add(UserPrefixSql(transid, FieldName));
    add(SequenceRowRead(seqTable, transid, FieldName, "", "", false, false).sql);
    std::vector<TXDS::TAhead> ahead;
    for (const std::unique_ptr<TXDS>& r : reads) ahead.push_back({r.get(), false});
    std::vector<db::IDbConnection::AheadStatement> statements;
    const pConnection c = TXDS::AheadStatements(ahead, statements);
    if (!c) return;
    if (ReadsAfterPreview)
        for (db::IDbConnection::AheadStatement& st : ReadsAfterPreview()) statements.push_back(std::move(st));
    if (db::IDbConnection* conn = c->DriverConnection()) conn->SendAhead(statements);
}

const TFieldRec* TStoreData::FirstNumberedField(int& autogen) const {
    // The first row the save writes: its fields are submitted right after the ids are drawn, with nothing
    // run on the session between them (PrepareTableRow takes the row's id from the block).
    const TFieldRec* head = nullptr;
    for (const auto& rp : FieldList) {
        const TFieldRec& r = *rp;
        if (r.TableName.empty() || r.RowNo < 0) continue;
        if (!head) head = &r;
        if (!SameText(r.TableName, head->TableName) || r.RowNo != head->RowNo) return nullptr;
        const int i = AutogenFields.IndexOf(r.FieldName);
        if (i < 0 || r.RecordId > 0 || NoAutoGenStr.find(";" + r.FieldName + ";") != std::string::npos)
            continue;
        autogen = i;
        return &r;
    }
    return nullptr;
}

std::vector<std::unique_ptr<TXDS>> TStoreData::ReadsOfFirstNumber() {
    std::vector<std::unique_ptr<TXDS>> reads;
    int i = -1;
    const TFieldRec* r = FirstNumberedField(i);
    if (!r) return reads;
    const bool lock = !G().PostAutoGen;
    const bool advanceInOne = AdvancesInOne(lock);
    const std::string field = LowerCase(r->FieldName);
    const std::string transid = Autogentransid[i];
    const std::string prefixField = i < PrefixFields.Count() ? PrefixFields[i] : std::string();
    const auto add = [&](const std::string& sql) {
        reads.push_back(MakeDataset());
        reads.back()->SetSqlText(sql);
    };
    // Without a prefix field the user's prefix is read first; the active row's read goes unused when the
    // user turns out to have one. What the number's preview read is not read again (GetLastNo takes it).
    std::string userPrefix;
    if (prefixField.empty()) {
        const std::string sql = UserPrefixSql(transid, field);
        if (previewed_.userPrefixSql == sql)
            userPrefix = previewed_.userPrefix;
        else
            add(sql);
    }
    if (lock && !advanceInOne) return reads;  // a read that locks the row goes when it is asked for
    const std::string sql =
        SequenceRowRead(SequenceTableName(), transid, field, prefixField, userPrefix, lock, advanceInOne).sql;
    if (previewed_.row.sql != sql) add(sql);
    return reads;
}

std::unique_ptr<TXDS> TStoreData::FirstUserPrefixRead() {
    int i = -1;
    const TFieldRec* r = FirstNumberedField(i);
    if (!r || (i < PrefixFields.Count() && !PrefixFields[i].empty())) return nullptr;
    const std::string sql = UserPrefixSql(Autogentransid[i], LowerCase(r->FieldName));
    if (previewed_.userPrefixSql == sql) return nullptr;
    keptUserPrefix_ = {false, Autogentransid[i], LowerCase(r->FieldName), {}, nullptr};
    std::unique_ptr<TXDS> read = MakeDataset();
    read->SetSqlText(sql);
    return read;
}

void TStoreData::TakeFirstUserPrefix(TXDS& read) {
    try {
        read.open();
        keptUserPrefix_.prefix = read.eof() ? std::string() : read.fieldbyname("prefix").AsString();
    } catch (const std::exception&) {
        // GetUserActivePrefix raises it where it would have read the prefix.
        keptUserPrefix_.failure = std::current_exception();
    }
    read.close();
    keptUserPrefix_.kept = true;
}

std::string TStoreData::GetLastNo(const std::string& FieldNameIn, bool OnlyGet) {
    const std::string FieldName = LowerCase(FieldNameIn);
    // A preview's reads are sent ahead together (one round trip where the connection pipelines them
    // outside a transaction); each then runs below, in its place, and takes its answer or raises its error.
    if (OnlyGet) SendPreviewAhead(FieldName);
    LoadAutoGenFields();
    const int i = AutogenFields.IndexOf(FieldName);
    if (i < 0) return {};
    TGeneralFunctions& g = G();
    const std::string transid = Autogentransid[i];
    const std::string T = SequenceTableName();
    const bool lock = !OnlyGet && !g.PostAutoGen;
    // On PostgreSQL the row is read without a lock, and one statement then locks it, advances it and
    // answers it: the lock is taken a round trip later and held as long, to the end of the save's
    // transaction, so that numbers stay without gaps and a waiting session takes the advanced value. The
    // sessions waiting for the row queue on the field's turn lock (SequenceTurnKey) and take it in turn.
    // On MariaDB (and MySQL) likewise, the advance and the read of the advanced row in one text (one round
    // trip): the update waits for the row's lock and advances the value the session before it committed,
    // and the read that follows it in the transaction answers the row as advanced.
    const bool advanceInOne = AdvancesInOne(lock);
    const std::string prefixField = i < PrefixFields.Count() ? PrefixFields[i] : std::string();
    if (OnlyGet) previewed_ = {};
    const std::string u = prefixField.empty() ? NumberUserPrefix(transid, FieldName, OnlyGet) : std::string();
    const TSequenceRowRead row = SequenceRowRead(T, transid, FieldName, prefixField, u, lock, advanceInOne);
    const std::string& W = row.where;
    const bool activeRow = row.activeRow;
    ScopeExit closeAfter([&seq = *QSeq] { seq.close(); });
    // The row as the number's preview read it, where this draw reads it the same way; else read now.
    TSequenceRow seen;
    if (!OnlyGet && (!lock || advanceInOne) && previewed_.row.sql == row.sql) {
        seen = std::exchange(previewed_.row, {});
    } else {
        AutoNumberOpen(*QSeq, row.sql);
        seen.sql = row.sql;
        seen.found = !QSeq->eof();
        if (seen.found) {
            seen.lastno = QSeq->fieldbyname("lastno").AsString();
            seen.prefixfield = QSeq->fieldbyname("prefixfield").AsString();
            seen.prefix = QSeq->fieldbyname("prefix").AsString();
            seen.noofdigits = QSeq->fieldbyname("noofdigits").AsString();
        }
        if (OnlyGet) previewed_.row = seen;
    }
    if (!seen.found) return {};
    std::string lastno = Trim(seen.lastno);
    const std::string pfield = Trim(seen.prefixfield);
    std::string prefix = Trim(seen.prefix);
    int digits = StrToIntDef(Trim(seen.noofdigits), 0);
    if (!pfield.empty()) {
        const std::string v = GetFieldValue(pfield, 1);
        if (StartsStr(":", v)) {
            QSeq->close();
            return GetPrefixFieldValue(FieldName, v, transid, OnlyGet, digits);
        }
        prefix = v;
    }
    if (OnlyGet) return AutoNumberText(prefix, digits, lastno);
    if (g.PostAutoGen) {
        // A prefix-field row is queued as the active row: the post numbers from that row.
        const std::string temp =
            QueueTemporaryNumber(FieldName, prefix, T, activeRow || !prefixField.empty() || !pfield.empty(), "");
        if (RefreshAutoGen) {
            const std::string reply = RefreshAutoGen(*ModTable, FieldName, temp);
            if (!reply.empty()) throw EDatabaseError(reply);
        }
        return temp;
    }
    if (advanceInOne) {
        QSeq->close();
        if (!IsMySqlDialect(DbKind())) {
            // The turn is taken before the row is locked: the join cannot give the row to the update before
            // its one row is there.
            QSeq->SetSqlText("with turn as (select pg_advisory_xact_lock(" +
                             std::to_string(SequenceTurnKey(CompanyName() + T, transid, FieldName)) +
                             ")) update " + CompanyName() + T + " set lastno = lastno + 1 from turn where " +
                             W + " returning lastno, prefix, prefixfield, noofdigits");
            QSeq->open();
        } else {
            // A wait for the row's lock that times out is tried again, as the locking read's is.
            AutoNumberOpen(*QSeq, "update " + CompanyName() + T + " set lastno = lastno + 1 where " + W +
                                      "; select lastno, prefix, prefixfield, noofdigits from " +
                                      CompanyName() + T + " where " + W);
        }
        if (QSeq->eof()) return {};
        // The row as locked decides: a row turned into another kind of row meanwhile fails the save, whose
        // rollback undoes the advance.
        if (!SameText(Trim(QSeq->fieldbyname("prefixfield").AsString()), pfield))
            throw EDatabaseError("The sequence row of " + FieldName + " changed while its number was taken");
        lastno = IntToStr(StrToInt64(Trim(QSeq->fieldbyname("lastno").AsString())) - 1);
        if (pfield.empty()) prefix = Trim(QSeq->fieldbyname("prefix").AsString());
        digits = StrToIntDef(Trim(QSeq->fieldbyname("noofdigits").AsString()), 0);
    }
    const std::string number = AutoNumberText(prefix, digits, lastno);
    if (!advanceInOne)
        Provider().ExecSQL("update " + CompanyName() + T +
                               " set lastno = " + std::to_string(StrToInt64(lastno) + 1) + " where " + W,
                           "", "", false);
    if (RefreshAutoGen) {
        const std::string reply = RefreshAutoGen(*ModTable, FieldName, number);
        if (!reply.empty()) throw EDatabaseError(reply);
    }
    if (DbKind() != "access") QLockSeq->close();
    return number;
}

std::string TStoreData::GetPrefixFieldValue(const std::string& FieldName, const std::string& PrefixValue,
                                            const std::string& Transid, bool OnlyGet, int NoOfDigits) {
    TGeneralFunctions& g = G();
    const std::string name = g.GetNthString(PrefixValue, 1, ',').substr(std::min<size_t>(1, PrefixValue.size()));
    std::string p = structdef->GetField(name) ? GetFieldValue(name, 1) : name;
    const std::string e2 = g.GetNthString(PrefixValue, 2, ','), e3 = g.GetNthString(PrefixValue, 3, ',');
    const std::string e4 = g.GetNthString(PrefixValue, 4, ','), e5 = g.GetNthString(PrefixValue, 5, ',');
    const std::string t = e4.empty() ? Transid : e4;
    const std::string f = e5.empty() ? FieldName : e5;
    const std::string T = SequenceTableName();
    const std::string S = UpperCase(CompanyName());
    const std::string& L = g.SQLLower;
    const std::string cond = L + "(TRANSTYPE)=" + q(t) + " and " + L + "(FIELDNAME)=" + q(f) + " and " + L +
                             "(prefix)=" + q(p);
    const std::string Wd = L + "(TRANSTYPE) = " + q(t) + " and " + L + "(FIELDNAME) = " + q(f) + " and " + L +
                           "(prefix)=" + q(p);
    std::string lastno;
    bool existing = true;
    QSeq->close();
    QSeq->SetSqlText("Select * FROM " + S + T + " WHERE " + cond);
    QSeq->open();
    if (QSeq->eof()) {
        const std::string start = e2.empty() ? "1" : e2;
        if (!e3.empty()) NoOfDigits = StrToInt(e3);
        lastno = start;
        existing = false;
        if (!OnlyGet) {
            QSeq->close();
            try {
                QSeq->SetSqlText("insert into " + S + T +
                                 "(sequenceid, prefix,transtype,fieldname,activesequence,"
                                 "description,prefixfield,lastno,noofdigits) values(" +
                                 RecordIdText(DBM().Gen_id(connection)) + "," + Q(p) + "," + Q(t) + "," + Q(f) + "," +
                                 Q("F") + "," + Q("~dynamic prefix") + "," + Q("") + "," +
                                 std::to_string(StrToInt64(start) + 1) + "," + std::to_string(NoOfDigits) + ")");
                if (g.RemoteLogin)
                    QSeq->open();
                else
                    QSeq->execsql();
            } catch (const std::exception& e) {
                LogError("\\uStoreData\\GetPrefixFieldValue - ", e.what());
                if (!IsUniqueViolation(e)) throw EDatabaseError(e.what());
                existing = true;  // another session made the row first: use it
            }
        }
    }
    QSeq->close();
    try {
        if (existing) {
            std::string sql;
            const bool lockRead = !OnlyGet && !g.PostAutoGen && DbKind() != "access";
            if (DbKind() == "ms sql")
                sql = "Select * FROM " + S + T + (OnlyGet ? std::string() : " " + g.forupdate) + " WHERE " + cond;
            else
                sql = "Select * FROM " + S + T + " WHERE " + cond + (lockRead ? g.forupdate : std::string());
            AutoNumberOpen(*QSeq, sql);
            if (!QSeq->eof()) {
                lastno = Trim(QSeq->fieldbyname("LASTNO").AsString());
                const std::string d = Trim(QSeq->fieldbyname("NOOFDIGITS").AsString());
                if (!d.empty()) NoOfDigits = StrToInt(d);
                p = Trim(QSeq->fieldbyname("PREFIX").AsString());
            } else {
                p.clear();
            }
            QSeq->close();
        }
        if (p.empty()) return {};
        std::string result = AutoNumberText(p, NoOfDigits, lastno);
        if (OnlyGet) return result;
        if (!g.PostAutoGen && RefreshAutoGen) {
            const std::string reply = RefreshAutoGen(*ModTable, LowerCase(FieldName), result);
            if (!reply.empty()) throw EDatabaseError(reply);
        }
        if (g.PostAutoGen) {
            // The temporary number stands in for the dynamic row, new or existing, until the post numbers it.
            return QueueTemporaryNumber(LowerCase(FieldName), p, T, false, PrefixValue.substr(1));
        }
        if (existing) {
            Provider().ExecSQL("update " + CompanyName() + T + " set lastno = " +
                                   std::to_string(StrToInt64(lastno) + 1) + " where " + Wd,
                               "", "", false);
            if (DbKind() != "access") QLockSeq->close();
        }
        return result;
    } catch (const std::exception& e) {
        LogError("\\uStoreData\\GetPrefixFieldValue - ", e.what());
        throw EDatabaseError(e.what());
    }
}

std::string TStoreData::UserPrefixSql(const std::string& transid, const std::string& fieldname) {
    const std::string& L = G().SQLLower;
    return "select prefix from " + UpperCase(CompanyName()) + "USERSEQUENCE where " + L +
           "(TRANSTYPE) = " + q(transid) + " and " + L + "(FIELDNAME) = " + q(fieldname) + " and " + L +
           "(uname)=" + q(UserName);
}

std::string TStoreData::GetUserActivePrefix(const std::string& transid, const std::string& fieldname) {
    if (keptUserPrefix_.kept && keptUserPrefix_.transid == transid && keptUserPrefix_.field == fieldname) {
        const TKeptUserPrefix kept = std::exchange(keptUserPrefix_, {});
        if (kept.failure) std::rethrow_exception(kept.failure);
        return kept.prefix;
    }
    QSeq->close();
    QSeq->SetSqlText(UserPrefixSql(transid, fieldname));
    QSeq->open();
    const std::string prefix = QSeq->eof() ? std::string() : QSeq->fieldbyname("prefix").AsString();
    QSeq->close();
    return prefix;
}

std::string TStoreData::NumberUserPrefix(const std::string& transid, const std::string& fieldname,
                                         bool preview) {
    const std::string sql = UserPrefixSql(transid, fieldname);
    if (!preview && previewed_.userPrefixSql == sql) {
        previewed_.userPrefixSql.clear();
        return previewed_.userPrefix;
    }
    std::string prefix = GetUserActivePrefix(transid, fieldname);
    if (preview) {
        previewed_.userPrefixSql = sql;
        previewed_.userPrefix = prefix;
    }
    return prefix;
}

std::string TStoreData::GetActivePrefix(const std::string& transid, const std::string& fieldname) {
    const std::string u = GetUserActivePrefix(transid, fieldname);
    const std::string& L = G().SQLLower;
    QSeq->close();
    QSeq->SetSqlText("Select prefixfield FROM " + UpperCase(CompanyName()) + SequenceTableName() + " WHERE " + L +
                     "(TRANSTYPE)=" + q(transid) + " and " + L + "(FIELDNAME)=" + q(fieldname) +
                     (u.empty() ? std::string(" and ACTIVESEQUENCE = 'T'") : " and prefix = " + Q(u)));
    QSeq->open();
    const std::string v = QSeq->eof() ? std::string() : Trim(QSeq->fieldbyname("prefixfield").AsString());
    QSeq->close();
    return v;
}

void TStoreData::SetPrefix(const std::string& Transid, const std::string& FieldNameIn, const std::string& Prefix) {
    if (FieldNameIn.empty()) return;
    previewed_ = {};  // the user's prefix and rows a preview read may change here
    LoadAutoGenFields();
    const std::string FieldName = LowerCase(FieldNameIn);
    const int i = AutogenFields.IndexOf(FieldName);
    if (i < 0) return;
    if (!Transid.empty()) Autogentransid.SetStrings(i, LowerCase(Transid));
    const std::string type = LowerCase(Transid.empty() ? fTransType : Transid);
    TGeneralFunctions& g = G();
    if (g.RemoteLogin) {
        Provider().RemoteSetPrefix(type, FieldName, Prefix);
        return;
    }
    const std::string S = UpperCase(CompanyName());
    const std::string T = S + SequenceTableName();
    const std::string& L = g.SQLLower;
    const std::string base = L + "(TRANSTYPE) = " + Q(type) + " and " + L + "(FIELDNAME) = " + Q(FieldName);
    const bool access = DbKind() == "access", mssql = DbKind() == "ms sql";
    const auto locked = [&](const std::string& table, const std::string& cond, bool stepA,
                            const std::function<void()>& write) {
        bool started = false;
        if (!access) {
            if (!DBM().InTransaction()) {
                DBM().StartTransaction(connection->ConnectionName);
                started = true;
            }
            QLockSeq->close();
            QLockSeq->SetSqlText(mssql ? "Select * FROM " + table + " " + g.forupdate + (stepA ? "WHERE " : " WHERE ") + cond
                                       : "Select * FROM " + table + " WHERE " + cond + g.forupdate);
            QLockSeq->open();
        }
        write();
        if (!access) {
            QLockSeq->close();
            if (started) DBM().Commit(connection->ConnectionName);
        }
    };
    // Whether a row with the chosen prefix exists: without one the active row stays as it is.
    QSeq->close();
    QSeq->SetSqlText("Select * FROM " + T + " WHERE " + base + " and PREFIX = " + Q(Prefix));
    QSeq->open();
    const bool prefixRowExists = !QSeq->eof();
    QSeq->close();
    if (prefixRowExists) {
        const std::string a = base + " and ACTIVESEQUENCE = 'T'";
        locked(T, a, true, [&] {
            Qupdseq->Edit(T, a);
            Qupdseq->Submit("activesequence", "F", "c");
            Qupdseq->Post();
        });
        const std::string b = base + " and PREFIX = " + Q(Prefix);
        locked(T, b, false, [&] {
            Qupdseq->Edit(T, b);
            Qupdseq->Submit("activesequence", "T", "c");
            Qupdseq->Post();
        });
    }
    const std::string U = S + "USERSEQUENCE";
    const std::string c = base + " and " + L + "(uname) = " + q(UserName);
    locked(U, c, false, [&] {
        Qupdseq->ClearEdit();
        Qupdseq->Submit("transtype", type, "c");
        Qupdseq->Submit("fieldname", FieldName, "c");
        Qupdseq->Submit("uname", UserName, "c");
        Qupdseq->Submit("prefix", Prefix, "c");
        Qupdseq->AddOrEdit(U, c);
        Qupdseq->ClearEdit();
    });
}

void TStoreData::NoAutoGen(const std::string& FieldName) {
    if (FieldName.empty()) return;
    LoadAutoGenFields();
    const std::string item = ";" + FieldName + ";";
    if (AutogenFields.IndexOf(FieldName) >= 0 && NoAutoGenStr.find(item) == std::string::npos) NoAutoGenStr += item;
}

void TStoreData::RemoveNoAutoGen(const std::string& FieldName) {
    if (FieldName.empty() || AutogenFields.IndexOf(FieldName) < 0) return;
    const std::string item = ";" + FieldName + ";";
    const size_t at = NoAutoGenStr.find(item);
    if (at == std::string::npos) return;
    NoAutoGenStr.erase(at, item.size());
    NoAutoGenStr = Trim(NoAutoGenStr);
}

void TStoreData::CheckAutoGenUnique(const std::string& table) {
    if (!NewTrans) return;
    for (int passes = 10;; --passes) {
        std::string done = ",";
        bool changed = false;
        for (int n = 0; n < AutogenFields.Count(); ++n) {
            const std::string name = AutogenFields[n];
            const int k = GetFieldIndex(name, 1);
            if (k < 0) continue;
            TFieldRec& r = *FieldList[static_cast<size_t>(k)];
            if (!SameText(r.TableName, table) || done.find("," + name + ",") != std::string::npos) continue;
            done += name + ",";
            if (!IsValidIdent(name) || !IsValidIdent(r.TableName)) continue;
            work->close();
            // The number goes in as a parameter: the text is the same for every save of the table, so that
            // the server plans it once per connection, not in every save while the sequence row is locked.
            work->SetSqlText("select " + name + " from " + CompanyName() + r.TableName + " where " + name +
                             " = :v and " + r.TableName + "id <> :t");
            work->parambyname("v").SetAsString(r.Value);
            work->parambyname("t").SetAsFloat(NewRecId);
            work->open();
            if (!work->eof()) {
                Trace("Changed value of " + name);
                r.Value = GetLastNo(name, false);
                ModTable->Submit(name, r.Value, "c");
                Trace("to " + r.Value);
                changed = true;
            }
            work->close();
        }
        if (passes == 1) throw EDatabaseError("Unable to get unique number. Please Save again");
        if (!changed) return;
    }
}
