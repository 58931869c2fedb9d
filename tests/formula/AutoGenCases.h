/*
 * Runs the auto numbering of TEVAL against a real database and compares the value left in the
 * record with what the sequence table and, where rows are saved, the form table then hold. A case
 * first creates its tables and sequence rows, then passes a TAutoGenRec to AutoGenPost, which
 * finds the number, moves the sequence on and writes the value into the saved row named by
 * RecordId. The last two cases add further sessions and threads, and rely on transactions to keep
 * the numbers apart.
 */
#pragma once
// Auto numbers written after a save, on a real server: sequence rows, dynamic prefixes, copies of a
// parent's number, the form's own sequence table, and two sessions numbering one field at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "tests/formula/FormulaServerCases.h"

namespace autogentest {

using formulatest::FormulaDb;

// Adds a sequence row for the field docno of sinv. Despite its name, lastno is the next number to
// be given out: a row with 42 yields 42 and then holds 43. The texts go into the statement as they
// are, so they must not contain a single quote.
inline void SequenceRow(db::IDbConnection& a, const std::string& table, const std::string& prefix,
                        const std::string& active, long long lastno, int digits,
                        const std::string& prefixfield = "") {
    // Shared by all cases in the process, so ids keep rising from one database to the next. Add
    // the rows before starting threads, since the counter has no lock.
    static int id = 0;
    a.ExecuteDirect(
        "insert into " + table +
        " (sequenceid, prefix, transtype, fieldname, activesequence, description, lastno, prefixfield, "
        "noofdigits) values (" +
        std::to_string(++id) + ", '" + prefix + "', 'sinv', 'docno', '" + active + "', 'test', " +
        std::to_string(lastno) + ", '" + prefixfield + "', " + std::to_string(digits) + ")");
}

// Transid and FieldName must match the transtype and fieldname that SequenceRow writes, or no row
// is found. RecordId is the sinvid of the row that receives the number.
inline TAutoGenRec Rec(const std::string& prefix, double recordId, bool active = false) {
    TAutoGenRec r;
    r.Transid = "sinv";
    r.FieldName = "docno";
    r.Prefix = prefix;
    r.TableName = "sinv";
    r.RType = "auto";
    r.RecordId = recordId;
    r.Active = active;
    r.SeqTable = "Sequence";
    return r;
}

// A saved-row table with rows 1 to n.
inline void SavedRows(db::IDbConnection& a, int n) {
    // docno stays null, so any number found there later was written by the code under test.
    a.ExecuteDirect("create table sinv (sinvid numeric(16,0), docno varchar(30))");
    for (int i = 1; i <= n; ++i)
        a.ExecuteDirect("insert into sinv (sinvid) values (" + std::to_string(i) + ")");
}

// Looks a row up by its prefix alone, so a case needs distinct prefixes within one table. The
// result is text, which is why numbers are compared as strings.
inline std::string Seq(FormulaDb& f, const std::string& column, const std::string& prefix,
                       const std::string& table = "sequence") {
    return f.One("select " + column + " from " + table + " where prefix = '" + prefix + "'");
}

// Digits are a minimum width: 42 with five digits becomes 00042, while 123456 with three digits
// stays whole.
inline void NumbersFromSequenceRows(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    SavedRows(a, 6);
    SequenceRow(a, "sequence", "INV/", "F", 42, 5);
    SequenceRow(a, "sequence", "P", "F", 123456, 3);
    SequenceRow(a, "sequence", "A/", "T", 7, 4);
    SequenceRow(a, "sequence", "B/", "F", 20, 4);
    TAutoGenRec r = Rec("INV/", 1);
    f.ev->AutoGenPost(&r, f.provider.get());
    EXPECT_EQ(r.Value, "INV/00042");
    EXPECT_EQ(f.One("select docno from sinv where sinvid = 1"), "INV/00042");
    EXPECT_EQ(Seq(f, "lastno", "INV/"), "43");

    TAutoGenRec p = Rec("P", 2);
    f.ev->AutoGenPost(&p, f.provider.get());
    EXPECT_EQ(p.Value, "P123456");  // no truncation
    EXPECT_EQ(Seq(f, "lastno", "P"), "123457");

    // an active record takes the active row whatever its prefix; another one the row of its prefix
    TAutoGenRec act = Rec("A/", 3, true);
    f.ev->AutoGenPost(&act, f.provider.get());
    EXPECT_EQ(act.Value, "A/0007");
    TAutoGenRec other = Rec("B/", 4);
    f.ev->AutoGenPost(&other, f.provider.get());
    EXPECT_EQ(other.Value, "B/0020");
    EXPECT_EQ(Seq(f, "lastno", "A/"), "8");
    EXPECT_EQ(Seq(f, "lastno", "B/"), "21");

    // no matching row: an empty value is written
    TAutoGenRec none = Rec("Z/", 5);
    f.ev->AutoGenPost(&none, f.provider.get());
    EXPECT_EQ(none.Value, "");
    // The empty value may be stored as an empty string or as null, so both are accepted.
    const std::string empty = f.One("select coalesce(docno, 'null') from sinv where sinvid = 5");
    EXPECT_TRUE(empty.empty() || empty == "null") << empty;
}

inline void DynamicPrefixesAndCopies(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    SavedRows(a, 6);
    // The field's own row: active, without a prefix, and naming the field that supplies the
    // prefix.
    SequenceRow(a, "sequence", "", "T", 1, 0, "region");
    TAutoGenRec d = Rec("N", 1, true);
    // The parts are the prefix field, the start number and the digits. The first use of N adds a
    // row for it, gives out 100 padded to N0100 and leaves 101 for the next record.
    d.PrefixField = "region,100,4";
    f.ev->AutoGenPost(&d, f.provider.get());
    EXPECT_EQ(d.Value, "N0100");
    EXPECT_EQ(Seq(f, "lastno", "N"), "101");
    EXPECT_EQ(Seq(f, "noofdigits", "N"), "4");
    EXPECT_EQ(Seq(f, "activesequence", "N"), "F");
    EXPECT_EQ(Seq(f, "description", "N"), "~dynamic prefix");
    EXPECT_EQ(Seq(f, "prefixfield", "N"), "'");
    TAutoGenRec d2 = Rec("N", 2, true);
    d2.PrefixField = "region,100,4";
    f.ev->AutoGenPost(&d2, f.provider.get());
    EXPECT_EQ(d2.Value, "N0101");
    EXPECT_EQ(Seq(f, "lastno", "N"), "102");
    EXPECT_EQ(Seq(f, "lastno", ""), "1");  // the field's own row does not move

    // without start number and digits: from 1, no zeros
    TAutoGenRec plain = Rec("S", 3, true);
    plain.PrefixField = "region";
    f.ev->AutoGenPost(&plain, f.provider.get());
    EXPECT_EQ(plain.Value, "S1");
    EXPECT_EQ(Seq(f, "lastno", "S"), "2");

    // a copy takes its parent's generated value; without a generated parent it is empty
    TGeneralFunctions& g = *f.session.dbm->gf;
    // A copy looks for its parent in this session-wide list by transid and field name, so the list
    // must be filled before AutoGenPost runs.
    g.AutoGenData = std::make_unique<TAutoGenList>();
    auto parent = std::make_unique<TAutoGenRec>();
    parent->Transid = "sinv";
    parent->FieldName = "docno";
    parent->Value = d.Value;
    g.AutoGenData->push_back(std::move(parent));
    TAutoGenRec copy = Rec("", 4);
    copy.RType = "copy";
    copy.ParentTransid = "sinv";
    copy.ParentFldName = "docno";
    f.ev->AutoGenPost(&copy, f.provider.get());
    EXPECT_EQ(copy.Value, "N0100");
    EXPECT_EQ(f.One("select docno from sinv where sinvid = 4"), "N0100");
    TAutoGenRec orphan = Rec("", 5);
    orphan.RType = "copy";
    orphan.ParentTransid = "sinv";
    // No entry of the list has this field name, so the copy finds no parent.
    orphan.ParentFldName = "other";
    f.ev->AutoGenPost(&orphan, f.provider.get());
    EXPECT_EQ(orphan.Value, "");
}

// Both tables hold the same prefix with different numbers, 42 and 900, so the value shows which
// table was used, and the untouched 42 shows that the other was left alone.
inline void FormWithItsOwnSequenceTable(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    SavedRows(a, 2);
    // PostgreSQL wants the LIKE clause in parentheses; MariaDB takes it without.
    a.ExecuteDirect(kind == "postgre" ? "create table myseq (like sequence)"
                                      : "create table myseq like sequence");
    SequenceRow(a, "sequence", "INV/", "F", 42, 5);
    SequenceRow(a, "myseq", "INV/", "F", 900, 5);
    TAutoGenRec r = Rec("INV/", 1);
    r.SeqTable = "myseq";
    f.ev->AutoGenPost(&r, f.provider.get());
    EXPECT_EQ(r.Value, "INV/00900");
    EXPECT_EQ(Seq(f, "lastno", "INV/", "myseq"), "901");
    EXPECT_EQ(Seq(f, "lastno", "INV/"), "42");
    TAutoGenRec bad = Rec("INV/", 2);
    // A sequence table must be a plain name; a text with a condition after it is refused with an
    // exception.
    bad.SeqTable = "myseq where 1=1";
    EXPECT_THROW(f.ev->AutoGenPost(&bad, f.provider.get()), std::exception);
}

// One more session on the same test database, with its own evaluator.
struct Numberer {
    Numberer(FormulaDb& f, const testsupport::ServerSettings& s, const std::string& kind)
        : session(f.db, kind, s.password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          ev(std::make_unique<TEVAL>(provider.get())) {}
    // The order of these members matters: each is built from the one before it and is destroyed
    // before it.
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TEVAL> ev;
};

// Two threads draw 50 numbers each from one sequence row. Together they must get R1 to R100 with
// no gap and no duplicate.
inline void TwoSessionsNumberOneField(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    SavedRows(a, 100);
    SequenceRow(a, "sequence", "R", "T", 1, 0);
    std::vector<std::vector<std::string>> got(2);
    std::vector<std::string> errors(2);
    // Thread 0 fills rows 1 to 50 and thread 1 rows 51 to 100, so the sessions meet only at the
    // sequence row.
    auto run = [&](int k) {
        // An exception that left the thread function would end the whole program, so its text is
        // kept and checked after the join.
        try {
            Numberer n(f, s, kind);
            TDBManager& dbm = *n.session.dbm;
            for (int i = 0; i < 50; ++i) {
                TAutoGenRec r = Rec("R", 1 + k * 50 + i, true);
                // Each number has its own transaction, so the sessions can take turns instead of
                // one holding the sequence row for all its 50 numbers.
                dbm.StartTransaction("app1");
                n.ev->AutoGenPost(&r, n.provider.get());
                dbm.Commit("app1");
                // Each thread writes only to its own slot of vectors sized beforehand, so no lock
                // is needed; the main thread reads them after both joins.
                got[static_cast<size_t>(k)].push_back(r.Value);
            }
        } catch (const std::exception& e) {
            errors[static_cast<size_t>(k)] = e.what();
        }
    };
    std::thread t1(run, 0), t2(run, 1);
    t1.join();
    t2.join();
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
    std::set<std::string> numbers;
    // The set merges duplicates, so a number given out twice would leave fewer than 100 entries.
    for (const auto& list : got) numbers.insert(list.begin(), list.end());
    std::set<std::string> expected;
    for (int i = 1; i <= 100; ++i) expected.insert("R" + std::to_string(i));
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(Seq(f, "lastno", "R"), "101");
    // Nulls are not counted, so 100 means that every saved row has a number of its own.
    EXPECT_EQ(f.One("select count(distinct docno) from sinv"), "100");
}

inline void RacedFirstUseOfADynamicPrefix(const testsupport::ServerSettings& s, const std::string& kind) {
    FormulaDb f(s, kind);
    db::IDbConnection& a = f.db.admin();
    // The unique key makes the second insert of prefix K collide; without it both sessions could
    // add a row and start at 100.
    a.ExecuteDirect("create unique index sequence_prefix on sequence (transtype, fieldname, prefix)");
    Numberer first(f, s, kind);
    TAutoGenRec r1 = Rec("K", 1, true);
    r1.PrefixField = "region,100,4";
    TDBManager& dbm1 = *first.session.dbm;
    dbm1.StartTransaction("app1");
    // Fetches the number without writing it to a saved row, so this case needs no sinv table.
    EXPECT_EQ(first.ev->GetPrefixFieldValue(&r1, first.provider.get()), "K0100");
    // the second session inserts the same row while the first has not committed: it waits, finds the key
    // taken and numbers from the row
    std::string second, error;
    std::thread t([&] {
        try {
            Numberer n(f, s, kind);
            TAutoGenRec r2 = Rec("K", 2, true);
            r2.PrefixField = "region,100,4";
            n.session.dbm->StartTransaction("app1");
            second = n.ev->GetPrefixFieldValue(&r2, n.provider.get());
            n.session.dbm->Commit("app1");
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    // Gives the second session time to reach its insert while the first is still uncommitted. If
    // it comes later, it finds the committed row and the expected values are the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    dbm1.Commit("app1");
    t.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(second, "K0101");
    EXPECT_EQ(f.One("select count(*) from sequence where prefix = 'K'"), "1");
    // 100 and 101 have been given out, so the one shared row stands at 102.
    EXPECT_EQ(Seq(f, "lastno", "K"), "102");
}

}  // namespace autogentest
