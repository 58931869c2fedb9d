#pragma once
// Cases of the record store on a real server, written once and run on each kind. Each case works in a fresh
// baseline schema (PostgreSQL) or database (MariaDB) holding the tables of the test form, made as an import
// of a new form makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uQoAmend.h"
#include "transactions/uStoreData.h"

namespace storeservertest {

// The test application in a session: start folder, application, connection and user; with `trace`, the
// session's trace lines go there (and to stderr when QO_STORE_TRACE is set).
inline TGeneralFunctions& TestApp(dbmtest::Session& session, const std::string& user,
                                  std::vector<std::string>* trace = nullptr) {
    TGeneralFunctions& g = *session.dbm->gf;
    g.StartPath = (session.dir / "app") + "\\";
    g.AppName = "app1";
    g.connectionname = "app1";
    g.username = user;
    if (trace)
        g.DoDebug->Msg = [trace](const std::string& t) {
            trace->push_back(t);
            if (std::getenv("QO_STORE_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
    return g;
}

// The tables of the customer form and of `form`, made as an import of new forms makes them, and customer 55
// "Acme" for the source-key field.
inline void MakeTables(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                       const std::string& form) {
    dbmtest::Session session(db, kind, password);
    TestApp(session, "admin");
    TQoProvider provider(session.dbm.get());
    for (const std::string& xml : {platform::ReadFileBytes(testsupport::FormFixture("cust.xml")), form})
        EXPECT_EQ(testsupport::MakeFormTables(provider, xml).log, std::vector<std::string>{});
    db.admin().ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme')");
}

// A save of the store in one database transaction, as the controller runs it; answers the record id.
inline double SaveInTransaction(TDBManager& dbm, TStoreData& sd) {
    dbm.StartTransaction("app1");
    try {
        sd.StoreTrans();
        dbm.Commit("app1");
    } catch (...) {
        dbm.RollBack("app1");
        throw;
    }
    const double id = sd.PrimaryTableId;
    sd.EndSave();
    sd.SetRecid(id);
    return id;
}

// The statements of a session's trace that begin with `head` (lower case).
inline int Statements(const std::vector<std::string>& trace, const std::string& head) {
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const std::string& t) {
        return platform::StartsStr(head, platform::LowerCase(platform::TrimLeft(t)));
    }));
}

// One session on the case's database with a form model and a store on it.
struct Client {
    Client(dbmtest::TestDb& db, const std::string& kind, const std::string& password, const std::string& form)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          def(std::make_unique<TStructDef>(*provider, "sinv", "", "",
                                           platform::TXMLDocument::FromXML(form))) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "alice";
        g.IsService = true;  // no cache files
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_STORE_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        sd = std::make_unique<TStoreData>(def.get(), "sinv");
        sd->SetPrimaryTableName("sinv");
        sd->UserName = "alice";
        sd->Setsiteno(3);
    }
    TGeneralFunctions& gf() { return *session.dbm->gf; }
    // A save in one database transaction, as the controller runs it.
    void Save() { SaveInTransaction(*session.dbm, *sd); }
    // A new transaction with a header and `rows` grid rows.
    void FillNew(int rows) {
        sd->ClearFieldList();
        sd->NewTrans = true;
        sd->SubmitValue("docno", 1, "", "", 0, 0, 0);
        sd->SubmitValue("docdate", 1, "05/03/2024", "", 0, 0, 0);
        sd->SubmitValue("amount", 1, "12.5", "", 0, 0, 0);
        sd->SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
        sd->SubmitValue("note", 1, "my secret", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            sd->SubmitValue("item", r, "item" + std::to_string(r), "", 0, 0, 0);
            sd->SubmitValue("qty", r, std::to_string(10 + r), "", 0, 0, 0);
            sd->SubmitValue("price", r, "1.25", "", 0, 0, 0);
            sd->SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
        }
    }
    // The statements of the session's trace that begin with `head` (lower case).
    int Statements(const std::string& head) const { return storeservertest::Statements(trace, head); }
    std::vector<std::string> trace;  // first: the session traces while it is destroyed
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TStoreData> sd;
};

inline std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.Query(sql, {});
    if (!r || r->RowCount() == 0 || r->IsNull(0, 0)) return {};
    return std::string(r->Value(0, 0));
}

inline std::vector<std::string> Column(db::IDbConnection& c, const std::string& sql) {
    std::vector<std::string> out;
    auto r = c.Query(sql, {});
    for (int64_t i = 0; r && i < r->RowCount(); ++i) out.emplace_back(r->IsNull(i, 0) ? "" : r->Value(i, 0));
    return out;
}

inline double Num(const std::string& s) {
    return s.empty() ? 0 : std::stod(s);
}

inline void SaveLoadEditRoundTrip(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::Form());
    db.admin().ExecuteDirect(
        "alter table sinv add siteno numeric(5,0)");  // a multi-site application's column
    Client c(db, kind, s.password, storetest::Form());
    c.FillNew(2);
    c.Save();
    const double id = c.sd->PrimaryTableId;
    ASSERT_GT(id, 0);
    db::IDbConnection& a = db.admin();
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");
    EXPECT_EQ(One(a, "select createdby from sinv"), "alice");
    EXPECT_EQ(One(a, "select username from sinv"), "alice");
    EXPECT_EQ(Num(One(a, "select siteno from sinv")), 3);
    EXPECT_EQ(One(a, "select cancel from sinv"), "F");
    EXPECT_FALSE(One(a, "select createdon from sinv").empty());
    EXPECT_EQ(Num(One(a, "select customer from sinv")), 55);
    const std::string cipher = One(a, "select note from sinv");
    EXPECT_NE(cipher, "my secret");
    EXPECT_EQ(c.gf().DecryptFldValue(cipher, "c"), "my secret");
    EXPECT_EQ(Column(a, "select sinvdetrow from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(a, "select count(distinct sinvdetid) from sinvdet"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Num(One(a, "select min(sinvid) from sinvdet")), id);
    EXPECT_EQ(Num(One(a, "select max(sinvid) from sinvdet")), id);
    EXPECT_FALSE(c.sd->IsTransChanged());

    // A second store reads the same values, old values and ids.
    Client r(db, kind, s.password, storetest::Form());
    r.sd->LoadTrans(id);
    TStoreData& sd = *r.sd;
    EXPECT_EQ(sd.PrimaryTableId, id);
    EXPECT_EQ(sd.GetFieldValue("amount", 1), "12.5");
    EXPECT_EQ(sd.GetOldValue("amount", 1), "12.5");
    EXPECT_EQ(sd.GetFieldValue("qty", 2), "12");
    EXPECT_EQ(sd.GetFieldValue("price", 1), "1.25");
    EXPECT_EQ(sd.GetFieldValue("customer", 1), "Acme");
    EXPECT_EQ(sd.GetFieldRec("customer", 1)->IdValue, 55);
    EXPECT_EQ(sd.GetFieldValue("note", 1), "my secret");
    EXPECT_EQ(sd.GetFieldValue("docdate", 1), "05/03/2024");
    EXPECT_EQ(sd.GetFieldValue("oldqty", 2), "12");  // a no-save "old" field carries the loaded value
    EXPECT_EQ(sd.GetFieldRec("item", 1)->RecordId, c.sd->GetRecordId(2, 1));
    EXPECT_EQ(sd.RowCountList.Text(), "1\r\n2\r\n");
    EXPECT_EQ(sd.SUserName, "alice");
    EXPECT_FALSE(sd.IsTransChanged());

    // An edit, a removed and an added row: one update per row, one delete, one insert.
    sd.SubmitValue("qty", 1, "20", "", 0, 0, 0);
    sd.DeleteRow(2, 2);
    sd.AddGridRow(2);
    sd.SubmitValue("item", 2, "new", "", 0, 0, 0);
    sd.SubmitValue("note", 1, "other secret", "", 0, 0, 0);
    EXPECT_TRUE(sd.IsTransChanged());
    r.trace.clear();
    r.Save();
    EXPECT_EQ(r.Statements("update sinv"), 2);  // the header and the edited row
    EXPECT_EQ(r.Statements("deleting from sinvdet"), 1);
    EXPECT_EQ(r.Statements("insert into sinvdet"), 1);
    EXPECT_FALSE(sd.IsTransChanged());
    EXPECT_EQ(Column(a, "select item from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"item1", "new"}));
    EXPECT_EQ(One(a, "select qty from sinvdet where item = 'item1'"), "20");
    EXPECT_EQ(c.gf().DecryptFldValue(One(a, "select note from sinv"), "c"), "other secret");
    EXPECT_EQ(One(a, "select createdby from sinv"), "alice");
}

// The primary table's columns are probed once for the binding and its first save; each later save of the
// controller probes afresh, so that it writes a stamp column added since.
inline void BindingProbeServesTheFirstSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::Form());
    Client c(db, kind, s.password, storetest::Form());
    const std::string probe = "select * from sinv where sinvid=0";
    EXPECT_EQ(c.Statements(probe), 1);
    c.FillNew(1);
    c.Save();
    EXPECT_EQ(c.Statements(probe), 1);
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect("alter table sinv add approval numeric(5,0)");
    c.FillNew(1);
    c.Save();
    EXPECT_EQ(c.Statements(probe), 2);
    EXPECT_EQ(One(a, "select count(*) from sinv"), "2");
    EXPECT_EQ(One(a, "select count(approval) from sinv"), "1");

    // Under the provider's TKeepStructures (one call's bindings of its form, for the save and for the
    // access check) a second binding takes the first's probe; a schema change through the provider and
    // the end of the scope forget it.
    const auto bind = [&c] {
        TStoreData store(c.def.get(), "sinv");
        store.SetPrimaryTableName("sinv");
        return store.IsModifiedOnDefined && store.IsUserNameDefined;
    };
    {
        TQoProvider::TKeepStructures keep(c.provider.get());
        EXPECT_TRUE(bind());
        EXPECT_TRUE(bind());
        EXPECT_EQ(c.Statements(probe), 3);
        c.provider->ExecSQL("alter table sinv add approval2 numeric(5,0)", "", "", false);
        EXPECT_TRUE(bind());
        EXPECT_EQ(c.Statements(probe), 4);
    }
    EXPECT_TRUE(bind());
    EXPECT_EQ(c.Statements(probe), 5);
}

inline void SequenceRow(db::IDbConnection& a, const std::string& prefix, const std::string& active,
                        int lastno, int digits, const std::string& prefixfield = "") {
    a.ExecuteDirect(
        "insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, lastno, "
        "noofdigits, prefixfield) values (" +
        std::to_string(1000 + lastno) + ", '" + prefix + "', 'sinv', 'docno', '" + active + "', " +
        std::to_string(lastno) + ", " + std::to_string(digits) + ", '" + prefixfield + "')");
}

// No invoice, no user's prefix, and two sequence rows of docno: A (active, at 7, three digits) and B (at 40,
// two digits).
inline void FreshNumbering(db::IDbConnection& a) {
    for (const char* table : {"sinvdet", "sinv", "sequence", "usersequence"})
        a.ExecuteDirect(std::string("delete from ") + table);
    SequenceRow(a, "A", "T", 7, 3);
    SequenceRow(a, "B", "F", 40, 2);
}

inline void TwoSessionsNumberGapFree(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    SequenceRow(db.admin(), "INV/", "T", 1, 5);
    std::vector<std::string> errors[2];
    auto run = [&](int k) {
        try {
            Client c(db, kind, s.password, storetest::NumberedForm());
            for (int i = 0; i < 50; ++i) {
                c.FillNew(1);
                c.Save();
            }
        } catch (const std::exception& e) {
            errors[k].push_back(e.what());
        }
    };
    std::thread t1(run, 0), t2(run, 1);
    t1.join();
    t2.join();
    EXPECT_TRUE(errors[0].empty() && errors[1].empty())
        << (errors[0].empty() ? "" : errors[0][0]) << (errors[1].empty() ? "" : errors[1][0]);
    std::vector<std::string> numbers = Column(db.admin(), "select docno from sinv order by docno");
    ASSERT_EQ(numbers.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        char want[16];
        std::snprintf(want, sizeof want, "INV/%05d", i + 1);
        EXPECT_EQ(numbers[static_cast<size_t>(i)], want);
    }
    EXPECT_EQ(One(db.admin(), "select lastno from sequence"), "101");
}

inline void AutoNumberPrefixesAndUniqueness(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    db::IDbConnection& a = db.admin();
    SequenceRow(a, "A", "T", 7, 3);
    SequenceRow(a, "B", "F", 40, 2);
    Client c(db, kind, s.password, storetest::NumberedForm());
    TStoreData& sd = *c.sd;
    EXPECT_EQ(sd.GetLastNo("docno", true), "A007");
    EXPECT_EQ(sd.GetLastNo("docno", true), "A007");
    EXPECT_EQ(sd.GetLastNo("nosuch", true), "");
    // The user's prefix: the B row numbers for alice while A stays the active row.
    sd.SetPrefix("", "docno", "B");
    EXPECT_EQ(One(a, "select prefix from usersequence where uname = 'alice'"), "B");
    EXPECT_EQ(One(a, "select activesequence from sequence where prefix = 'B'"), "T");
    EXPECT_EQ(sd.GetLastNo("docno", true), "B40");
    // A prefix that no row has records only the user's choice; the numbers are then empty.
    sd.SetPrefix("", "docno", "Z");
    EXPECT_EQ(One(a, "select activesequence from sequence where prefix = 'B'"), "T");
    EXPECT_EQ(sd.GetLastNo("docno", true), "");
    sd.SetPrefix("", "docno", "A");

    // A number that already stands in a row is replaced before the row is written.
    a.ExecuteDirect("insert into sinv (sinvid, docno) values (1, 'A007')");
    c.FillNew(1);
    c.Save();
    EXPECT_EQ(One(a, "select docno from sinv where sinvid <> 1"), "A008");
    EXPECT_EQ(sd.GetFieldValue("docno", 1), "A008");
    // Ten passes that each find the new number taken fail the save.
    for (int n = 9; n <= 18; ++n)
        a.ExecuteDirect("insert into sinv (sinvid, docno) values (" + std::to_string(n) + ", 'A0" +
                        std::to_string(n < 10 ? 0 : 1) + std::to_string(n % 10) + "')");
    const std::string before = One(a, "select lastno from sequence where prefix = 'A'");
    c.FillNew(1);
    try {
        c.Save();
        FAIL() << "saved";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to get unique number. Please Save again");
    }
    // The ten numbers the failed save drew went back with its rollback: no gap in the numbering.
    EXPECT_EQ(One(a, "select lastno from sequence where prefix = 'A'"), before);
    // Exempt fields keep their value.
    c.FillNew(1);
    sd.SubmitValue("docno", 1, "MANUAL", "", 0, 0, 0);
    sd.NoAutoGen("docno");
    sd.NoAutoGen("docno");
    EXPECT_EQ(sd.NoAutoGenStr, ";docno;");
    c.Save();
    EXPECT_EQ(One(a, "select count(*) from sinv where docno = 'MANUAL'"), "1");
    EXPECT_EQ(sd.NoAutoGenStr, "");
}

// A number's preview in a new session, whose reads (the form's sequence rows, the user's prefix, the active
// row) go to the server together where it pipelines them: the same previews and the same statements in the
// same order, whether the read of the active row is used or turns out unneeded, and a failing read raises its
// own error.
inline void AutoNumberPreviewReadsTogether(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    db::IDbConnection& a = db.admin();
    struct Row {
        const char* name;
        std::vector<std::string> setup;  // run on a fresh sequence and usersequence
        std::string form;
        std::string field, rate;  // the field previewed, the value of field rate
        std::string want;
    };
    const std::string seq =
        "insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, "
        "lastno, noofdigits, prefixfield) values ";
    const std::string numbered = storetest::NumberedForm();
    const std::vector<Row> rows = {
        {"active row", {seq + "(1, 'A', 'sinv', 'docno', 'T', 7, 3, '')"}, numbered, "docno", "", "A007"},
        {"no active row", {seq + "(1, 'B', 'sinv', 'docno', 'F', 40, 2, '')"}, numbered, "docno", "", ""},
        {"user's prefix",
         {seq + "(1, 'A', 'sinv', 'docno', 'T', 7, 3, '')", seq + "(2, 'B', 'sinv', 'docno', 'F', 40, 2, '')",
          "insert into usersequence (transtype, fieldname, uname, prefix) values ('sinv', 'docno', 'alice', "
          "'B')"},
         numbered,
         "docno",
         "",
         "B40"},
        {"user's prefix without a row",
         {seq + "(1, 'A', 'sinv', 'docno', 'T', 7, 3, '')",
          "insert into usersequence (transtype, fieldname, uname, prefix) values ('sinv', 'docno', 'alice', "
          "'Z')"},
         numbered,
         "docno",
         "",
         ""},
        {"prefix field",
         {seq + "(1, '', 'sinv', 'docno', 'T', 1, 2, 'rate')"},
         numbered,
         "docno",
         "X",
         "X01"},
        {"not a numbered field",
         {seq + "(1, 'A', 'sinv', 'docno', 'T', 7, 3, '')"},
         numbered,
         "amount",
         "",
         ""},
        {"form without numbered fields",
         {seq + "(1, 'A', 'sinv', 'docno', 'T', 7, 3, '')"},
         storetest::Form(),
         "docno",
         "",
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        a.ExecuteDirect("delete from sequence");
        a.ExecuteDirect("delete from usersequence");
        for (const std::string& sql : r.setup) a.ExecuteDirect(sql);
        Client c(db, kind, s.password, r.form);
        if (!r.rate.empty()) c.sd->SetFieldValue("rate", "c", "", r.rate, "", 1, 0, 0, 1, 0, false);
        EXPECT_EQ(c.sd->GetLastNo(r.field, true), r.want);
        // The rows are read once: the second preview reads the user's prefix and the row again, together.
        EXPECT_EQ(c.sd->GetLastNo(r.field, true), r.want);
        // A statement after the previews takes its own answer, not one the previews left unused.
        EXPECT_EQ(platform::Trim(c.sd->GetActivePrefix("sinv", "docno")), r.rate.empty() ? "" : "rate");
        const bool numberedField = r.form == numbered && r.field == "docno";
        EXPECT_EQ(
            c.Statements("select * from sequence where " + c.gf().SQLLower + "(transtype) = 'sinv' order by"),
            r.form == numbered ? 1 : 0);
        EXPECT_EQ(c.Statements("select prefix from usersequence"),
                  (numberedField && r.rate.empty() ? 2 : 0) + 1);
    }

    // A read that fails raises its own error where it did: the user's prefix, then the sequence rows.
    const auto previewError = [&] {
        Client c(db, kind, s.password, numbered);
        try {
            c.sd->GetLastNo("docno", true);
        } catch (const std::exception& e) {
            return platform::LowerCase(e.what());
        }
        return std::string("no error");
    };
    a.ExecuteDirect("drop table usersequence");
    EXPECT_NE(previewError().find("usersequence"), std::string::npos);
    a.ExecuteDirect("drop table sequence");
    const std::string e = previewError();
    EXPECT_NE(e.find("sequence"), std::string::npos) << e;
    EXPECT_EQ(e.find("usersequence"), std::string::npos) << e;
}

// A new save of a numbered header and three rows, whose first number's reads (the user's prefix, the
// sequence row) go to the server with the record ids' step where it pipelines them, and of a header alone,
// whose user's prefix is read with the column probes, its answer kept for the number: the same number, the
// same ids and counters whichever row numbers (the active row; the user's prefix, where the active row's
// read sent ahead goes unused; a prefix field), and a failing read fails the save with its own error,
// leaving nothing.
inline void SaveNumberReadsWithTheIds(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    db::IDbConnection& a = db.admin();
    struct Row {
        const char* name;
        std::vector<std::string> setup;   // run on a fresh sequence and usersequence
        std::string rate;                 // the value of field rate
        std::string want;                 // the number saved
        std::vector<std::string> lastno;  // the counts of rows A and B after the save
    };
    const std::string user =
        "insert into usersequence (transtype, fieldname, uname, prefix) values ('sinv', 'docno', 'alice', ";
    const std::vector<Row> rows = {
        {"active row", {}, "", "A007", {"8", "40"}},
        {"user's prefix", {user + "'B')"}, "", "B40", {"7", "41"}},
        {"prefix field",
         {"update sequence set prefixfield = 'rate' where prefix = 'A'"},
         "5",
         "5007",
         {"8", "40"}},
    };
    for (const int grid : {3, 0})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + ", grid rows " + std::to_string(grid));
            FreshNumbering(a);
            for (const std::string& sql : r.setup) a.ExecuteDirect(sql);
            Client c(db, kind, s.password, storetest::NumberedForm());
            const std::string counter = "select lastnumber from connectinfo where connectno = " +
                                        std::to_string(c.session.dbm->Connection->ConnectNo);
            const double before = Num(One(a, counter));
            c.FillNew(grid);
            if (!r.rate.empty()) c.sd->SubmitValue("rate", 1, r.rate, "", 0, 0, 0);
            c.Save();
            const double id = c.sd->PrimaryTableId;
            EXPECT_EQ(One(a, "select docno from sinv"), r.want);
            EXPECT_EQ(c.sd->GetFieldValue("docno", 1), r.want);
            EXPECT_EQ(Column(a, "select lastno from sequence order by prefix"), r.lastno);
            EXPECT_EQ(Num(One(a, counter)) - before, grid + 1);
            std::vector<std::string> rowIds;
            for (int k = 1; k <= grid; ++k) rowIds.push_back(std::to_string(k));
            EXPECT_EQ(
                Column(a, "select sinvdetid - " + RecordIdText(id) + " from sinvdet order by sinvdetrow"),
                rowIds);
            // The user's prefix is read once by the save (the statements of the trace are the reads asked).
            EXPECT_EQ(c.Statements("select prefix from usersequence"), r.rate.empty() ? 1 : 0);
        }

    // A read that fails (the user's prefix, the first read after the ids' step, or read with the probes)
    // fails the save with its error; the step goes back with the rollback and nothing is written.
    const std::string counters = "select sum(lastnumber) from connectinfo";
    a.ExecuteDirect("delete from sequence");
    SequenceRow(a, "A", "T", 7, 3);
    a.ExecuteDirect("drop table usersequence");
    for (const int grid : {3, 0}) {
        SCOPED_TRACE("grid rows " + std::to_string(grid));
        const std::string before = One(a, counters);
        const std::string details = One(a, "select count(*) from sinvdet");
        Client c(db, kind, s.password, storetest::NumberedForm());
        c.FillNew(grid);
        std::string error;
        try {
            c.Save();
        } catch (const std::exception& e) {
            error = platform::LowerCase(e.what());
        }
        EXPECT_NE(error.find("usersequence"), std::string::npos) << error;
        EXPECT_EQ(One(a, counters), before);
        EXPECT_EQ(One(a, "select count(*) from sinvdet"), details);
        EXPECT_EQ(One(a, "select count(*) from sinv"), "1");  // the last one saved above
        EXPECT_EQ(One(a, "select lastno from sequence"), "7");
    }
}

// A number previewed and then saved by the same store: the save draws it without reading the user's prefix
// and the sequence row again, and the row's advance under the lock still decides (another session's number
// taken between the preview and the save moves this one on). A prefix chosen after the preview is the one
// the save numbers from.
inline void PreviewReadsServeTheSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    db::IDbConnection& a = db.admin();
    const std::string user =
        "insert into usersequence (transtype, fieldname, uname, prefix) values ('sinv', 'docno', 'alice', ";
    struct Row {
        const char* name;
        std::string userPrefix;  // the user's row in usersequence; empty: none
        std::string chosen;      // SetPrefix after the preview; empty: none
        std::string preview, saved;
        std::vector<std::string> lastno;  // rows A and B after the save
        int prefixReads, rowReads;        // the reads of the user's prefix and of the number's row
    };
    const std::vector<Row> rows = {
        {"active row", "", "", "A007", "A008", {"9", "40"}, 1, 1},
        {"user's prefix", "B", "", "B40", "B41", {"7", "42"}, 1, 1},
        {"prefix chosen after the preview", "", "B", "A007", "B40", {"7", "41"}, 2, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FreshNumbering(a);
        if (!r.userPrefix.empty()) a.ExecuteDirect(user + "'" + r.userPrefix + "')");
        Client c(db, kind, s.password, storetest::NumberedForm());
        c.FillNew(3);
        EXPECT_EQ(c.sd->GetLastNo("docno", true), r.preview);
        if (r.chosen.empty())  // another session's save takes the previewed number meanwhile
            a.ExecuteDirect("update sequence set lastno = lastno + 1 where prefix = '" +
                            r.preview.substr(0, 1) + "'");
        else
            c.sd->SetPrefix("", "docno", r.chosen);
        c.Save();
        EXPECT_EQ(One(a, "select docno from sinv"), r.saved);
        EXPECT_EQ(Column(a, "select lastno from sequence order by prefix"), r.lastno);
        EXPECT_EQ(c.Statements("select prefix from usersequence"), r.prefixReads);
        EXPECT_EQ(c.Statements("select * from sequence where " + c.gf().SQLLower + "(transtype)='sinv' and"),
                  r.rowReads);
    }
}

inline void DynamicPrefixAndPostSaveNumbers(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = storetest::NumberedForm();
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    // The prefix comes from field rate's value ":K,100,6": a new row for prefix K starting at 100.
    SequenceRow(a, "", "T", 1, 2, "rate");
    a.ExecuteDirect("create unique index sequence_prefix on sequence (transtype, fieldname, prefix)");
    {
        Client c(db, kind, s.password, form);
        c.sd->SetFieldValue("rate", "c", "", ":K,100,6", "", 1, 0, 0, 1, 0, false);
        EXPECT_EQ(c.sd->GetLastNo("docno", true), "K000100");
        EXPECT_EQ(One(a, "select count(*) from sequence"), "1");
    }
    // Two sessions take the first number of the new prefix at once: one row, two numbers.
    std::vector<std::string> got(2), errors(2);
    auto run = [&](int k) {
        try {
            Client c(db, kind, s.password, form);
            TDBManager& dbm = *c.session.dbm;
            c.sd->SetFieldValue("rate", "c", "", ":K,100,6", "", 1, 0, 0, 1, 0, false);
            dbm.StartTransaction("app1");
            got[static_cast<size_t>(k)] = c.sd->GetLastNo("docno", false);
            dbm.Commit("app1");
        } catch (const std::exception& e) {
            errors[static_cast<size_t>(k)] = e.what();
        }
    };
    std::thread t1(run, 0), t2(run, 1);
    t1.join();
    t2.join();
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(One(a, "select count(*) from sequence where prefix = 'K'"), "1");
    std::set<std::string> numbers(got.begin(), got.end());
    EXPECT_EQ(numbers, (std::set<std::string>{"K000100", "K000101"}));
    EXPECT_EQ(One(a, "select description from sequence where prefix = 'K'"), "~dynamic prefix");

    // Post-save mode: the field carries the temporary number and the entry is queued.
    SequenceRow(a, "P", "T", 5, 3);
    a.ExecuteDirect("delete from sequence where prefixfield = 'rate'");
    Client c(db, kind, s.password, form);
    c.gf().PostAutoGen = true;
    c.gf().AutoMemNo = 5;
    c.FillNew(1);
    c.Save();
    const std::string temp = TemporaryAutoNumber(c.session.dbm->Connection->ConnectNo, 5);
    EXPECT_EQ(One(a, "select docno from sinv"), temp);
    ASSERT_EQ(c.gf().AutoGenData->size(), 1u);
    const TAutoGenRec& e = *c.gf().AutoGenData->front();
    EXPECT_EQ(e.MemNo, temp);
    EXPECT_EQ(e.Prefix, "P");
    EXPECT_TRUE(e.Active);
    EXPECT_EQ(e.SeqTable, "Sequence");
    EXPECT_EQ(c.gf().AutoMemNo, 6);
    EXPECT_EQ(One(a, "select lastno from sequence where prefix = 'P'"), "5");
}

// Master-data maps that record what the store asks of them.
struct RecordingMap : TMDMap {
    std::vector<std::string> calls;
    void Submit(const std::string& Transid, bool Delete) override {
        TFieldData d;
        GetFieldData("amount", 1, &d);
        calls.push_back("submit " + Transid + (Delete ? " delete" : "") + " amount " + d.Value + " rows " +
                        std::to_string(GetRowCount(2)) + (NewTrans ? " new" : ""));
    }
    void DeleteRow(const std::string& transid, int FrameNo, int RowNo) override {
        calls.push_back("deleterow " + transid + " " + std::to_string(FrameNo) + " " + std::to_string(RowNo));
    }
};

inline void DeleteAndCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::Form());
    db::IDbConnection& a = db.admin();
    Client c(db, kind, s.password, storetest::Form());
    RecordingMap map;
    c.sd->MDMap = &map;
    c.FillNew(2);
    c.Save();
    const double first = c.sd->PrimaryTableId;
    EXPECT_EQ(map.calls, (std::vector<std::string>{"submit sinv amount 12.5 rows 2 new"}));
    c.FillNew(1);
    c.Save();
    const double second = c.sd->PrimaryTableId;

    Client d(db, kind, s.password, storetest::Form());
    TStoreData& sd = *d.sd;
    sd.LoadTrans(first);
    EXPECT_EQ(sd.CanDeleteTrans(), "");
    sd.Approval = 2;
    sd.ApprovalNo = 1;
    EXPECT_THROW(sd.DeleteTrans(0), platform::EDatabaseError);
    sd.Approval = 0;
    sd.SetFieldValue("qop_parentcontrol", "n", "", "2", "", 1, 0, 0, 1, 0, false);
    try {
        sd.DeleteTrans(0);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Transaction has been exported. Cannot Delete/Cancel.");
    }
    sd.SetFieldValue("qop_parentcontrol", "n", "", "0", "", 1, 0, 0, 1, 0, false);
    sd.DeleteControl = "docno";
    sd.SetFieldValue("docno", "c", "sinv", "f", "", 1, 0, 0, 1, 0, false);
    EXPECT_EQ(sd.CanDeleteTrans(), "f");
    EXPECT_THROW(sd.DeleteTrans(0), platform::EDatabaseError);
    EXPECT_THROW(sd.CancelTrans("x"), platform::EDatabaseError);
    sd.SetFieldValue("docno", "c", "sinv", "T", "", 1, 0, 0, 1, 0, false);
    sd.MDMap = &map;
    map.calls.clear();
    sd.DeleteRow(2, 2);
    sd.AddGridRow(2);
    sd.DeleteRow(2, 2);  // a row never stored reverses nothing
    sd.DeleteTrans(0);
    EXPECT_EQ(map.calls,
              (std::vector<std::string>{"deleterow sinv 2 2", "submit sinv delete amount 12.5 rows 1"}));
    EXPECT_TRUE(sd.Deleted);
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");
    EXPECT_EQ(One(a, "select count(*) from sinvdet"), "1");

    sd.DeleteControl.clear();
    sd.LoadTrans(second);
    map.calls.clear();
    sd.CancelTrans("wrong customer");
    EXPECT_EQ(map.calls, (std::vector<std::string>{"submit sinv delete amount 12.5 rows 1"}));
    EXPECT_TRUE(sd.CancelledTrans);
    EXPECT_EQ(One(a, "select cancel from sinv"), "T");
    EXPECT_EQ(One(a, "select cancelremarks from sinv"), "wrong customer");
    EXPECT_EQ(sd.SUserName, "alice");
    sd.LoadTrans(second);
    EXPECT_TRUE(sd.Cancelled);
    EXPECT_EQ(sd.CancelRemarks, "wrong customer");
    // A table without the cancel columns is logged and skipped; without any such table the cancel fails.
    a.ExecuteDirect("alter table sinv drop column cancelremarks");
    try {
        sd.CancelTrans("again");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_TRUE(platform::StartsStr("Error in cancellation. \r", e.what())) << e.what();
    }
}

// The test form with change tracking of every field in the given layout ("Y": detailed rows).
inline std::string TrackedForm(const std::string& tchng) {
    std::string x = storetest::Form();
    x.replace(x.find("<a2>Sales</a2>"), 14,
              "<a2>Sales</a2><a6 tchng=\"" + tchng + "\" track=\"t\" ausers=\"t\" aflds=\"t\"/>");
    return x;
}

// The change list with its date lines made comparable.
inline std::string WithoutDates(const std::string& list) {
    std::vector<std::string> lines = platform::SplitString(list, "\r\n");
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i - 1] == "<d>") lines[i] = "DATE," + lines[i].substr(lines[i].rfind(',') + 1);
    return platform::JoinStrings(lines, "|");
}

inline void HistoryInBothLayouts(const testsupport::ServerSettings& s, const std::string& kind) {
    for (const std::string layout : {"N", "Y"}) {
        dbmtest::TestDb db(s, kind);
        MakeTables(db, kind, s.password, TrackedForm(layout));
        db::IDbConnection& a = db.admin();
        Client c(db, kind, s.password, TrackedForm(layout));
        TStoreData& sd = *c.sd;
        sd.SetTrackChanges(c.def->track);
        sd.TrackFieldsList = &c.def->TrackFieldsList;
        ASSERT_TRUE(sd.TrackChanges());
        // The controller writes the history after the rows and before EndSave.
        const auto saveWithHistory = [&](bool deleted) {
            TDBManager& dbm = *c.session.dbm;
            dbm.StartTransaction("app1");
            if (!deleted) sd.StoreTrans();
            sd.MakeList(deleted);
            sd.tracklist->Clear();
            if (c.def->track_chng) {
                sd.PrepareHistoryDetails(deleted);
            } else {
                sd.MakeList(deleted);
                sd.SaveHistoryToTable(deleted);
            }
            dbm.Commit("app1");
            const double id = sd.PrimaryTableId;
            sd.EndSave();
            sd.SetRecid(id);
        };
        c.FillNew(2);
        saveWithHistory(false);
        const double id = sd.PrimaryTableId;
        sd.LoadTrans(id);
        sd.SubmitValue("amount", 1, "12.50", "", 0, 0, 0);  // the same number: no change
        sd.SubmitValue("note", 1, "changed", "", 0, 0, 0);
        sd.SubmitValue("qty", 2, "5", "", 0, 0, 0);
        sd.DeleteRow(2, 1);
        saveWithHistory(false);
        if (layout == "N") {
            EXPECT_EQ(One(a, "select modno from sinvhistory"), "2");
            platform::TStringStream stm;
            c.session.dbm->ReadMemo("ChangedValue", "sinvhistory", "recordid=" + RecordIdText(id), stm);
            const std::string note = c.gf().EncryptFldValue("changed", "c");
            EXPECT_EQ(WithoutDates(stm.DataString()),
                      "<d>|DATE,alice|<f>|Note*,0,f|<o>|" + c.gf().EncryptFldValue("my secret", "c") +
                          "|<n>|" + note +
                          "|<f>|Item*,1,t|<o>|item1|<n>|item1|<f>|Qty*,1,t|<o>|11|<n>|11|<f>|Price*,1,t|<o>|"
                          "1.25|<n>|1.25|<f>|Qty*,1,f|<o>|12|<n>|5|<d>|DATE,alice|<nt>")
                << stm.DataString();
            // The enciphered note sent again unchanged, with its plain old value, is no change: the next
            // entry names the amount alone.
            sd.SubmitValue("note", 1, "changed", "changed", 0, 0, 0);  // the old value as a client sends it
            sd.SubmitValue("amount", 1, "13", "12.5", 0, 0, 0);
            saveWithHistory(false);
            platform::TStringStream again;
            c.session.dbm->ReadMemo("ChangedValue", "sinvhistory", "recordid=" + RecordIdText(id), again);
            EXPECT_TRUE(platform::StartsStr("<d>|DATE,alice|<f>|Amount*,0,f|<o>|12.50|<n>|13|<d>",
                                            WithoutDates(again.DataString())))
                << again.DataString();
        } else {
            EXPECT_EQ(One(a, "select count(*) from sinvhistory where newtrans = 't'"), "1");
            EXPECT_EQ(
                Column(a, "select fieldname from sinvhistory where modno = '1' order by fieldname, rowno"),
                (std::vector<std::string>{"item", "note", "price", "qty", "qty"}));
            EXPECT_EQ(One(a, "select oldvalue from sinvhistory where fieldname = 'qty' and delflag = 'f'"),
                      "12");
            EXPECT_EQ(One(a, "select newvalue from sinvhistory where fieldname = 'qty' and delflag = 'f'"),
                      "5");
            EXPECT_EQ(c.gf().DecryptFldValue(
                          One(a, "select newvalue from sinvhistory where fieldname = 'note'"), "c"),
                      "changed");
            // The enciphered note sent again unchanged, with its plain old value, is no change.
            sd.SubmitValue("note", 1, "changed", "changed", 0, 0, 0);  // the old value as a client sends it
            sd.SubmitValue("amount", 1, "13", "12.5", 0, 0, 0);
            saveWithHistory(false);
            EXPECT_EQ(Column(a, "select fieldname from sinvhistory where modno = '2'"),
                      std::vector<std::string>{"amount"});
            // A deletion writes every tracked field once more with transdeleted "t".
            sd.LoadTrans(id);
            sd.DeleteTrans(0);
            saveWithHistory(true);
            EXPECT_EQ(
                One(a, "select count(*) from sinvhistory where transdeleted = 't'"),
                std::to_string(std::count_if(sd.FieldList.begin(), sd.FieldList.end(), [](const auto& r) {
                    return !r->TableName.empty() && r->FieldName != "sinvdetrow";
                })));
        }
    }
}

inline void PacketsAndOutbound(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = storetest::Form();
    form.replace(
        form.find("<dc2 cat"), 0,
        "<sendtosite cat=\"field\" dcno=\"1\"><a1>sendtosite</a1><a2>To</a2><a3>Character</a3><a4>20</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></sendtosite>\n");
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    // qopexchange and outbound are platform tables of the baseline (the data exchange steps make them).
    a.ExecuteDirect("insert into qopexchange (transid, ybqinout) values ('sinv', 'o')");
    Client c(db, kind, s.password, form);
    c.gf().qopdataexchange = true;
    c.gf().LenMaxSiteNo = 2;
    c.sd->SetTransType("");
    c.sd->SetTransType("sinv");
    c.sd->SetPrimaryTableName("sinv");
    ASSERT_TRUE(c.sd->HasSendToSite);
    ASSERT_TRUE(c.sd->IsInsertToOutbound);
    c.sd->Setsiteno(2);
    c.FillNew(1);
    c.sd->SubmitValue("sendtosite", 1, "*3", "", 0, 0, 0);
    c.Save();
    EXPECT_EQ(Column(a, "select tosite from sendpkts order by tosite"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Column(a, "select distinct action from sendpkts"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(One(a, "select pktpriority from sendpkts where tosite = 1"), "99");
    EXPECT_EQ(One(a, "select pktdate from sendpkts where tosite = 3").size(), 14u + 4 + 4 + 3 + 4);
    // Saving the record again abandons its pending packets for each site and queues new ones.
    c.sd->SubmitValue("sendtosite", 1, "1,4,,5", "", 0, 0, 0);
    c.sd->SubmitValue("amount", 1, "13", "", 0, 0, 0);
    c.Save();
    EXPECT_EQ(Column(a, "select tosite from sendpkts where action = 'm' order by tosite"),
              (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(One(a, "select status from sendpkts where tosite = 1 and action = 'a'"), "abdn");
    EXPECT_EQ(One(a, "select status from sendpkts where tosite = 3"), "");  // no new packet for site 3
    // An item that is no number ends the save after the packets before it.
    c.sd->SubmitValue("sendtosite", 1, "2,x", "", 0, 0, 0);
    EXPECT_THROW(c.Save(), platform::EConvertError);
    EXPECT_EQ(One(a, "select count(*) from outbound"), "1");  // refreshed, not duplicated
    EXPECT_EQ(Num(One(a, "select recordid from outbound")), c.sd->PrimaryTableId);
    EXPECT_FALSE(One(a, "select modifiedon from outbound").empty());
}

inline void ImagesStoredAndRemoved(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = storetest::Form();
    form.replace(
        form.find("<dc2 cat"), 0,
        "<dc1_image cat=\"field\" dcno=\"1\"><a1>dc1_image</a1><a2>Images</a2><a3>Character</a3><a4>200</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a12>True</a12></dc1_image>\n");
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    Client c(db, kind, s.password, form);
    const std::string folder = c.session.dir / "img";
    platform::ForceDirectories(folder);
    for (const std::string f : {"a.jpg", "b.jpg", "c.jpg"})
        platform::WriteFileBytes(folder + "/" + f, "bytes of " + f);
    c.sd->ImgPath = folder + "\\";
    c.FillNew(1);
    c.sd->SubmitValue("dc1_image", 1, "a.jpg,b.jpg,..\\x.jpg", "", 0, 0, 0);
    c.Save();
    EXPECT_EQ(Column(a, "select filename from sinvdc1_image order by filename"),
              (std::vector<std::string>{"a.jpg", "b.jpg"}));
    c.sd->SubmitValue("dc1_image", 1, "b.jpg,c.jpg", "", 0, 0, 0);
    c.Save();
    EXPECT_EQ(Column(a, "select filename from sinvdc1_image order by filename"),
              (std::vector<std::string>{"b.jpg", "c.jpg"}));
}

inline void AmendmentSavedAcceptedAndDiscarded(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = storetest::Form();
    form.replace(0, 6, "<root amendment=\"true\">");
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    Client author(db, kind, s.password, form);
    author.gf().username = "bob";
    author.sd->UserName = "bob";
    author.FillNew(2);
    author.Save();  // a new record is written to its tables
    const double id = author.sd->PrimaryTableId;
    const std::string tricky = "a~b $$ c\r\nline 2";
    author.sd->SubmitValue("docno", 1, tricky, "", 0, 0, 0);
    author.sd->SubmitValue("qty", 2, "99", "", 0, 0, 0);
    author.sd->StoreTrans();
    EXPECT_TRUE(author.sd->QoDataAmended);
    EXPECT_EQ(One(a, "select count(*) from qoamend"), "1");
    EXPECT_EQ(One(a, "select amendedby from qoamend"), "bob");
    EXPECT_EQ(One(a, "select docno from sinv"), "");  // the tables are untouched
    EXPECT_EQ(One(a, "select qty from sinvdet where sinvdetrow = 2"), "12");

    Client approver(db, kind, s.password, form);
    approver.gf().username = "carol";
    TStoreData& sd = *approver.sd;
    sd.LoadTrans(id);
    TQoAmend accept(approver.def.get());
    accept.StoreData = &sd;
    platform::TStringList maxRows;
    accept.DBCall = &maxRows;
    accept.CallValidateAndSave = [&](bool) {
        sd.bDoNotInitAmendment = true;
        approver.Save();
        return std::string();
    };
    accept.AcceptAmend();
    EXPECT_EQ(maxRows.Text(), "1\r\n2\r\n");
    EXPECT_EQ(One(a, "select docno from sinv"), tricky);
    EXPECT_EQ(One(a, "select qty from sinvdet where sinvdetrow = 2"), "99");
    EXPECT_EQ(One(a, "select username from sinv"), "bob");  // saved under the author's name
    EXPECT_EQ(approver.gf().username, "carol");

    TQoAmend discard(approver.def.get());
    discard.StoreData = &sd;
    discard.DiscardAmend();
    EXPECT_EQ(One(a, "select count(*) from qoamend"), "0");
    TQoAmend none(approver.def.get());
    none.StoreData = &sd;
    none.CallValidateAndSave = [](bool) { return std::string(); };
    EXPECT_THROW(none.AcceptAmend(), platform::Exception);

    // An amendment that removes the second row and edits the first, accepted into a store that has loaded
    // the record: the removed row is deleted, the other keeps its id and takes the amended value.
    const std::string first = One(a, "select sinvdetid from sinvdet where item = 'item1'");
    author.sd->LoadTrans(id);
    author.sd->DeleteRow(2, 2);
    author.sd->SubmitValue("qty", 1, "98", "", 0, 0, 0);
    author.sd->StoreTrans();
    ASSERT_EQ(One(a, "select count(*) from qoamend"), "1");
    sd.LoadTrans(id);
    TQoAmend removal(approver.def.get());
    removal.StoreData = &sd;
    removal.CallValidateAndSave = accept.CallValidateAndSave;
    removal.AcceptAmend();
    EXPECT_EQ(Column(a, "select item from sinvdet"), std::vector<std::string>{"item1"});
    EXPECT_EQ(One(a, "select sinvdetid from sinvdet"), first);
    EXPECT_EQ(One(a, "select qty from sinvdet"), "98");
}

// The test form with a second frame on the header table (terms) and a calculated grid column (lineamt).
inline std::string WebForm() {
    std::string x = storetest::Form();
    x.replace(x.find("<oldqty cat"), 0,
              "<lineamt cat=\"field\" "
              "dcno=\"2\"><a1>lineamt</a1><a2>Amount</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5>"
              "<a6>Calculate</a6><a7/><a12>True</a12><a13>qty*price</a13></lineamt>\n");
    x.replace(
        x.find("</root>"), 0,
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Terms</a2><a3>3</a3><a5>sinv</a5><a6>False</a6></dc3>\n"
        "<terms cat=\"field\" dcno=\"3\"><a1>terms</a1><a2>Terms</a2><a3>Character</a3><a4>40</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></terms>\n");
    return x;
}

inline void WebLoad(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = WebForm();
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    Client c(db, kind, s.password, form);
    c.FillNew(2);
    c.sd->SubmitValue("terms", 1, "30 days", "", 0, 0, 0);
    c.sd->SubmitValue("lineamt", 2, "15", "", 0, 0, 0);
    c.Save();
    const double id = c.sd->PrimaryTableId;
    a.ExecuteDirect("update sinv set rate = null");

    Client w(db, kind, s.password, form);
    TEVAL parser(w.provider.get());
    TStoreData& sd = *w.sd;
    sd.Parser = &parser;
    w.trace.clear();
    sd.LoadTransForWeb(id);
    // One query per table: the second frame on the header table is read with the header.
    EXPECT_EQ(w.Statements("select a.*  from sinv a where a.sinvid = " + RecordIdText(id)), 1);
    EXPECT_EQ(w.Statements("select a.*  from sinvdet a where a.sinvid = " + RecordIdText(id) +
                           " order by sinvdetrow"),
              1);
    EXPECT_EQ(w.Statements("select a.*"), 2);
    EXPECT_EQ(sd.PrimaryTableId, id);
    EXPECT_EQ(sd.LastSavedRecordId, id);
    EXPECT_EQ(sd.GetFieldValue("amount", 1), "12.5");
    EXPECT_EQ(sd.GetOldValue("amount", 1), "12.5");
    EXPECT_EQ(sd.GetFieldValue("qty", 2), "12");
    EXPECT_EQ(sd.GetFieldValue("lineamt", 2), "15");
    EXPECT_EQ(sd.GetFieldValue("customer", 1), "Acme");
    EXPECT_EQ(sd.GetFieldRec("customer", 1)->IdValue, 55);
    EXPECT_EQ(sd.GetFieldValue("note", 1), "my secret");
    EXPECT_EQ(sd.GetFieldValue("terms", 1), "30 days");
    EXPECT_EQ(sd.GetFieldRec("terms", 1)->FrameNo, 3);
    EXPECT_FALSE(sd.GetFieldRec("rate", 1)->ZeroValue);  // a NULL number loads as an empty value
    EXPECT_EQ(parser.GetVarValue("amount"), "12.5");
    EXPECT_EQ(parser.GetVarValue("note"), "my secret");
    EXPECT_EQ(sd.GetFieldIndex("oldqty", 1), -1);  // no-save fields are not loaded
    EXPECT_EQ(sd.SUserName, "alice");
    EXPECT_EQ(sd.CreatedBy, "alice");
    EXPECT_FALSE(sd.EntryDocLoaded);
    EXPECT_EQ(sd.RowCountList.Count(), 0);
    ASSERT_TRUE(sd.NoSaveFldDcs);
    EXPECT_EQ(sd.NoSaveFldDcs->Text(), "2\r\n");
    // The record-id list: the header row, both grid rows, and the header's id for the second header frame.
    EXPECT_EQ(sd.RecordIdList.Count(), 4);
    EXPECT_EQ(sd.GetParentDocId(1, 1), id);
    EXPECT_EQ(sd.GetParentDocId(3, 1), id);
    EXPECT_EQ(sd.GetParentDocId(2, 2), c.sd->GetRecordId(2, 2));
    for (const auto& f : w.def->frames) EXPECT_TRUE(f->HasDataRows) << f->FrameNo;
    EXPECT_FALSE(sd.IsTransChanged());

    // The loaded transaction saves as an ordinary load's does: one update per changed row.
    sd.SubmitValue("qty", 1, "20", "", 0, 0, 0);
    sd.SubmitValue("terms", 1, "60 days", "", 0, 0, 0);
    w.trace.clear();
    w.Save();
    EXPECT_EQ(w.Statements("insert into"), 0);
    EXPECT_EQ(One(a, "select qty from sinvdet where item = 'item1'"), "20");
    EXPECT_EQ(One(a, "select terms from sinv"), "60 days");
    EXPECT_EQ(One(a, "select count(*) from sinvdet"), "2");

    // A record that is not stored.
    Client m(db, kind, s.password, form);
    try {
        m.sd->LoadTransForWeb(id + 1000);
        FAIL() << "loaded";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Data stored in sinv is improper. Cannot load transaction");
    }
}

// The test form whose tree tables are kept from the header field parent (a no-save field).
inline std::string TreeForm() {
    std::string x = storetest::Form();
    x.replace(x.find("<a2>Sales</a2>"), 14, "<a2>Sales</a2><a17>parent</a17>");
    x.replace(x.find("<dc2 cat"), 0,
              "<parent cat=\"field\" "
              "dcno=\"1\"><a1>parent</a1><a2>Parent</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
              "<a6>Accept</a6><a7/><a12>False</a12></parent>\n");
    return x;
}

inline void TreeLinksAddedAndRemoved(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = TreeForm();
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect("create table sinvparent (parent numeric(16,0), child numeric(16,0))");
    a.ExecuteDirect("insert into sinvparent values (1, 500)");
    a.ExecuteDirect("insert into sinvparent values (2, 500)");
    a.ExecuteDirect("insert into sinvparent values (3, 600)");
    Client c(db, kind, s.password, form);
    ASSERT_EQ(c.def->treetables, "sinvparent");
    // A second position without a parent field is not walked.
    c.def->treetables = "sinvparent,nosuchtable";
    c.FillNew(1);
    // The parent link is the record id the parent field's record holds.
    c.sd->SetFieldValue("parent", "c", "", "P", "", 1, 0, 0, 1, 500, false);
    c.Save();
    const double id = c.sd->PrimaryTableId;
    const std::string child = RecordIdText(id);
    EXPECT_EQ(Column(a, "select parent from sinvparent where child = " + child + " order by parent"),
              (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(One(a, "select count(*) from sinvparent"), "5");
    // Saved again after the save's end, the parent field's record holds the record's own id: a record is
    // not its own parent, and its links are not written a second time.
    EXPECT_EQ(c.sd->GetFieldRec("parent", 1)->RecordId, id);
    c.Save();
    EXPECT_EQ(One(a, "select count(*) from sinvparent"), "5");

    Client d(db, kind, s.password, form);
    d.sd->LoadTrans(id);
    d.sd->DeleteTrans(0);
    EXPECT_EQ(One(a, "select count(*) from sinvparent where child = " + child), "0");
    EXPECT_EQ(One(a, "select count(*) from sinvparent"), "3");
}

inline void ActivePrefixField(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::NumberedForm());
    db::IDbConnection& a = db.admin();
    SequenceRow(a, "A", "T", 1, 3, "docdate");
    SequenceRow(a, "B", "F", 2, 3, "rate");
    Client c(db, kind, s.password, storetest::NumberedForm());
    TStoreData& sd = *c.sd;
    EXPECT_EQ(sd.GetActivePrefix("sinv", "docno"), "docdate");  // the active row
    a.ExecuteDirect(
        "insert into usersequence (transtype, fieldname, uname, prefix) values ('sinv', 'docno', "
        "'alice', 'B')");
    EXPECT_EQ(sd.GetActivePrefix("sinv", "docno"), "rate");  // the user's row
    a.ExecuteDirect("update usersequence set prefix = 'Z'");
    EXPECT_EQ(sd.GetActivePrefix("sinv", "docno"), "");  // a user prefix that no row has
    EXPECT_EQ(sd.GetActivePrefix("sinv", "nosuch"), "");
}

// The test form with a sub-frame of the grid: frame 3 on table sinvbatch, with a no-save field oldbatch.
inline std::string SubFrameForm() {
    std::string x = storetest::Form();
    x.replace(
        x.find("</root>"), 0,
        "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Batches</a2><a3>3</a3><a5>sinvbatch</a5><a6>True</a6></dc3>\n"
        "<batch cat=\"field\" dcno=\"3\"><a1>batch</a1><a2>Batch</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></batch>\n"
        "<sinvbatchrow cat=\"field\" dcno=\"3\"><a1>sinvbatchrow</a1><a2>Row</a2><a3>Numeric</a3><a4>5</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a8>True</a8><a12>True</a12></sinvbatchrow>\n"
        "<oldbatch cat=\"field\" dcno=\"3\"><a1>oldbatch</a1><a2>Old batch</a2><a3>Character</a3><a4>20</a4>"
        "<a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></oldbatch>\n");
    return x;
}

inline void SubFrameRowsKeepTheirParents(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = SubFrameForm();
    MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect(
        "alter table sinvbatch add parentrecordid numeric(16,0)");  // a sub-frame table's parent link
    const auto registerSubFrame = [](TStoreData& sd) {
        sd.SubFrames.Add("3");
        sd.SubFramesParent.Add("2");
    };
    Client c(db, kind, s.password, form);
    registerSubFrame(*c.sd);
    c.FillNew(2);
    const int parents[] = {1, 1, 2};
    for (int row = 1; row <= 3; ++row) {
        c.sd->SubmitValue("batch", row, "b" + std::to_string(row), "", 0, 0, 0);
        c.sd->SubmitValue("sinvbatchrow", row, "", "", 0, 0, 0);
        c.sd->SetParentRowNo("batch", row, parents[row - 1]);
        c.sd->SetParentRowNo("sinvbatchrow", row, parents[row - 1]);
    }
    c.Save();
    const double id = c.sd->PrimaryTableId;
    EXPECT_EQ(Column(a, "select parentrecordid from sinvbatch order by sinvbatchrow"),
              (std::vector<std::string>{RecordIdText(c.sd->GetRecordId(2, 1)),
                                        RecordIdText(c.sd->GetRecordId(2, 1)),
                                        RecordIdText(c.sd->GetRecordId(2, 2))}));

    // Both loaders give each sub-row the grid row its parent record id names; the no-save field follows.
    const auto parentRows = [](TStoreData& sd, const std::string& field) {
        std::vector<int> out;
        for (int row = 1; row <= 3; ++row) {
            const PFieldRec r = sd.GetFieldRec(field, row);
            out.push_back(r ? r->ParentRowNo : -99);
        }
        return out;
    };
    Client r(db, kind, s.password, form);
    registerSubFrame(*r.sd);
    r.sd->LoadTrans(id);
    EXPECT_EQ(parentRows(*r.sd, "batch"), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(parentRows(*r.sd, "oldbatch"), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(r.sd->GetFieldValue("oldbatch", 3), "b3");
    EXPECT_EQ(r.sd->GetSubFormRowCount(3, 1), 2);
    r.sd->LoadTransForWeb(id);
    EXPECT_EQ(parentRows(*r.sd, "batch"), (std::vector<int>{1, 1, 2}));

    // Sub-rows stored out of their parents' order are refused.
    a.ExecuteDirect("update sinvbatch set sinvbatchrow = 0 where batch = 'b3'");
    try {
        r.sd->LoadTrans(id);
        FAIL() << "loaded";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Improper RowOrder in Sub form, Frame No 3");
    }
    // A parentrow column orders the sub-rows by their parent and gives the parent row itself.
    a.ExecuteDirect("alter table sinvbatch add parentrow numeric(5,0)");
    a.ExecuteDirect("update sinvbatch set parentrow = 1");
    a.ExecuteDirect("update sinvbatch set parentrow = 2 where batch = 'b3'");
    r.sd->ParentRowDefined = "t";
    r.sd->LoadTrans(id);
    EXPECT_EQ(parentRows(*r.sd, "batch"), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(r.sd->GetFieldValue("batch", 3), "b3");
}

// The test form with a memo column and a date column in the grid.
inline std::string FormWithMemoAndDate() {
    std::string x = storetest::Form();
    const std::string at = "<oldqty ";
    x.insert(
        x.find(at),
        "<remark cat=\"field\" dcno=\"2\"><a1>remark</a1><a2>Remark</a2><a3>Text</a3><a4>0</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></remark>\n"
        "<due cat=\"field\" dcno=\"2\"><a1>due</a1><a2>Due</a2><a3>Date/Time</a3><a4>10</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a12>True</a12></due>\n");
    return x;
}

// Submits the header and detail rows of the sample invoice the row and load cases save: empty texts and
// dates, empty numbers, decimals, negatives, quotes, backslashes, a memo with line ends and a long memo;
// withMore adds the enciphered note and a sixth row with a large number.
inline void SubmitSampleInvoice(TStoreData& sd, bool withMore) {
    struct Row {
        std::string item, qty, price, remark, due;
    };
    std::vector<Row> rows = {
        {"plain", "3", "1.5", "short", "05/03/2024"},
        {"", "", "", "", ""},
        {"O'Brien \\ x\\'", "-7", "1234567.89", "it's a\r\nmemo \\n with 'quotes'\\", "29/02/2024"},
        {"  spaced  ", "0", "0.01", std::string(3000, 'm') + "'", "31/12/1999"},
        {"\\", "12", "-0.5", "\\'", ""},
    };
    if (withMore) rows.push_back({"t", "1000000", "2.5", "", "01/01/2000"});
    sd.ClearFieldList();
    sd.NewTrans = true;
    sd.SubmitValue("docno", 1, "D'1\\", "", 0, 0, 0);
    sd.SubmitValue("docdate", 1, "05/03/2024", "", 0, 0, 0);
    sd.SubmitValue("amount", 1, "12.345", "", 0, 0, 0);
    sd.SubmitValue("rate", 1, "", "", 0, 0, 0);
    sd.SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
    if (withMore) sd.SubmitValue("note", 1, "my secret", "", 0, 0, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        sd.SubmitValue("item", r, rows[i].item, "", 0, 0, 0);
        sd.SubmitValue("qty", r, rows[i].qty, "", 0, 0, 0);
        sd.SubmitValue("price", r, rows[i].price, "", 0, 0, 0);
        sd.SubmitValue("remark", r, rows[i].remark, "", 0, 0, 0);
        sd.SubmitValue("due", r, rows[i].due, "", 0, 0, 0);
        sd.SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
    }
}

// The rows a new save writes, value by value: empty texts and dates (null), empty numbers (0), decimals,
// negative numbers, quotes and backslashes, line ends in a memo, and the record ids in row order; then a
// save whose third row fails is rolled back whole and reports the server's refusal.
inline void RowsWrittenByANewSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = FormWithMemoAndDate();
    MakeTables(db, kind, s.password, form);
    Client c(db, kind, s.password, form);
    TStoreData& sd = *c.sd;
    SubmitSampleInvoice(sd, false);
    db::IDbConnection& a = db.admin();
    const std::string counter = "select lastnumber from connectinfo where connectno = " +
                                std::to_string(c.session.dbm->Connection->ConnectNo);
    const double before = Num(One(a, counter));
    c.Save();
    const double id = sd.PrimaryTableId;
    EXPECT_EQ(Num(One(a, counter)) - before, 6);  // one record id each for the header and the five rows
    // One line per row: each column's text, "<null>" for a null, the record id's distance from the header's.
    const auto written = [&](const std::string& sql) {
        std::vector<std::string> out;
        auto r = a.Query(sql, {});
        for (int64_t i = 0; r && i < r->RowCount(); ++i) {
            std::string line;
            for (int k = 0; k < r->ColumnCount(); ++k)
                line +=
                    (k ? "|" : "") + (r->IsNull(i, k) ? std::string("<null>") : std::string(r->Value(i, k)));
            out.push_back(line);
        }
        return out;
    };
    const bool pg = kind == "postgre";
    const std::string d =
        pg ? "to_char(due, 'YYYY-MM-DD HH24:MI:SS')" : "date_format(due, '%Y-%m-%d %H:%i:%s')";
    const std::vector<std::string> lines =
        written("select sinvdetrow, item, qty, price, remark, " + d + ", sinvdetid - " + RecordIdText(id) +
                ", sinvid - " + RecordIdText(id) + " from sinvdet order by sinvdetrow");
    const std::vector<std::string> want = {
        "1|plain|3|1.5|short|2024-03-05 00:00:00|1|0",
        "2|<null>|0|0|<null>|<null>|2|0",
        "3|O'Brien \\ x\\'|-7|1234567.89|it's a\r\nmemo \\n with 'quotes'\\|2024-02-29 00:00:00|3|0",
        "4|  spaced  |0|0.01|" + std::string(3000, 'm') + "'|1999-12-31 00:00:00|4|0",
        "5|\\|12|-0.5|\\'|<null>|5|0",
    };
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "row " << i + 1;
    const std::string dd =
        pg ? "to_char(docdate, 'YYYY-MM-DD HH24:MI:SS')" : "date_format(docdate, '%Y-%m-%d %H:%i:%s')";
    EXPECT_EQ(written("select docno, " + dd + ", amount, rate, cancel, createdby from sinv"),
              (std::vector<std::string>{"D'1\\|2024-03-05 00:00:00|12.35|0|F|alice"}));

    // A third row too wide for its column: the save fails naming the server's refusal, nothing stays.
    sd.ClearFieldList();
    sd.NewTrans = true;
    sd.SubmitValue("docno", 1, "D2", "", 0, 0, 0);
    sd.SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
    for (int r = 1; r <= 4; ++r) {
        sd.SubmitValue("item", r, r == 3 ? std::string(21, 'w') : "ok" + std::to_string(r), "", 0, 0, 0);
        sd.SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
    }
    std::string error;
    try {
        c.Save();
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find(pg ? "value too long" : "Data too long for column 'item'"), std::string::npos)
        << error;
    EXPECT_EQ(One(a, "select count(*) from sinvdet"), "5");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");
    EXPECT_EQ(Num(One(a, counter)) - before, 6);

    // The same failure in a transaction its caller commits: what came before the failing row stays, and
    // the counter holds the ids taken up to it.
    sd.ClearFieldList();
    sd.NewTrans = true;
    sd.SubmitValue("docno", 1, "D3", "", 0, 0, 0);
    sd.SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
    for (int r = 1; r <= 4; ++r) {
        sd.SubmitValue("item", r, r == 3 ? std::string(21, 'w') : "ok" + std::to_string(r), "", 0, 0, 0);
        sd.SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
    }
    TDBManager& dbm = *c.session.dbm;
    dbm.StartTransaction("app1");
    EXPECT_ANY_THROW(sd.StoreTrans());
    dbm.Commit("app1");
    EXPECT_EQ(
        Column(a, "select item from sinvdet where sinvid <> " + RecordIdText(id) + " order by sinvdetrow"),
        (std::vector<std::string>{"ok1", "ok2"}));
    EXPECT_EQ(Num(One(a, counter)) - before, 10);
    // The next save goes on from there.
    c.FillNew(1);
    c.Save();
    EXPECT_EQ(Num(One(a, counter)) - before, 12);
    EXPECT_EQ(Num(One(a, "select max(sinvdetid) from sinvdet")) - id, 11);
}

// A trigger that refuses the inserts into `table` whose row meets `condition` (a text ending in "and ",
// or empty for every row) `refusals` times with `message`, counting them in the sequence refusals, which no
// rollback undoes.
inline void RefuseInserts(db::IDbConnection& a, const std::string& kind, const std::string& table,
                          const std::string& condition, int refusals, const std::string& message) {
    a.ExecuteDirect("create sequence refusals");
    const std::string limit = std::to_string(refusals);
    if (kind == "postgre") {
        a.ExecuteDirect("create function refuse_" + table +
                        "() returns trigger language plpgsql as $$ begin if " + condition +
                        "nextval('refusals') <= " + limit + " then raise exception '" + message +
                        "'; end if; return new; end $$");
        a.ExecuteDirect("create trigger refuse_" + table + " before insert on " + table +
                        " for each row execute function refuse_" + table + "()");
    } else {
        a.ExecuteDirect("create trigger refuse_" + table + " before insert on " + table +
                        " for each row begin if " + condition + "nextval(refusals) <= " + limit +
                        " then signal sqlstate '45000' set message_text = '" + message + "'; end if; end");
    }
}

// A save of 48 grid rows whose 30th row the server refuses (a trigger refuses inserts of that item,
// counting refusals in a sequence, which no rollback undoes): once, or on every try. The literal writer
// (PostgreSQL) writes a refused row again, up to nine attempts: refused once, the save is whole, each row
// once, in order, under the record id drawn for it; refused every time, the save fails after nine
// refusals with the server's text. Where a row's write is not tried again (MariaDB) the save fails after
// one refusal. A save that fails leaves nothing behind.
inline void RowRefusedOnceAmongMany(const testsupport::ServerSettings& s, const std::string& kind) {
    const bool pg = kind == "postgre";
    struct Case {
        const char* name;
        int refusals;  // refusals the trigger makes before it lets the row through
        int seen;      // refusals made (PostgreSQL)
    };
    for (const Case k : {Case{"refused once", 1, 2}, Case{"refused every time", 1000, 9}}) {
        SCOPED_TRACE(k.name);
        dbmtest::TestDb db(s, kind);
        MakeTables(db, kind, s.password, storetest::Form());
        db::IDbConnection& a = db.admin();
        RefuseInserts(a, kind, "sinvdet", "new.item = 'item30' and ", k.refusals, "row 30 refused");
        Client c(db, kind, s.password, storetest::Form());
        c.FillNew(48);
        std::string error;
        try {
            c.Save();
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!pg || k.refusals > 1) {
            EXPECT_EQ(error, "row 30 refused");
            if (pg) {
                EXPECT_EQ(One(a, "select last_value from refusals"), std::to_string(k.seen));
            }
            EXPECT_EQ(One(a, "select count(*) from sinvdet"), "0");
            EXPECT_EQ(One(a, "select count(*) from sinv"), "0");
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(One(a, "select last_value from refusals"), std::to_string(k.seen));
        const double id = c.sd->PrimaryTableId;
        std::vector<std::string> want;
        for (int r = 1; r <= 48; ++r)
            want.push_back(std::to_string(r) + "|item" + std::to_string(r) + "|" + std::to_string(10 + r) +
                           "|" + std::to_string(r));
        EXPECT_EQ(Column(a, "select sinvdetrow || '|' || item || '|' || qty || '|' || (sinvdetid - " +
                                RecordIdText(id) + ") from sinvdet where sinvid = " + RecordIdText(id) +
                                " order by sinvdetid"),
                  want);
        EXPECT_EQ(One(a, "select count(*) from sinvdet"), "48");
    }
}

// A new numbered header that the server refuses (a trigger refuses its inserts, counting refusals in a
// sequence, which no rollback undoes), once or on every try, in a save with three grid rows. The literal
// writer (PostgreSQL), which sends the header with the rows after it, checks the header's number again before
// each new attempt and writes the header again, up to nine attempts, the rows after it: refused once, the
// save is whole; refused every time, it fails with the server's text after nine refusals. Where a write is
// not tried again (MariaDB) the save fails after one refusal. A save that fails leaves nothing behind.
inline void HeaderRefusedWithItsRows(const testsupport::ServerSettings& s, const std::string& kind) {
    const bool pg = kind == "postgre";
    struct Case {
        const char* name;
        int refusals;  // refusals the trigger makes before it lets the header through
        int seen;      // refusals made (PostgreSQL)
        int rows;      // grid rows saved with the header
    };
    for (const Case k : {Case{"refused once", 1, 2, 3}, Case{"refused once, alone", 1, 2, 0},
                         Case{"refused every time", 1000, 9, 3}}) {
        SCOPED_TRACE(k.name);
        dbmtest::TestDb db(s, kind);
        MakeTables(db, kind, s.password, storetest::NumberedForm());
        db::IDbConnection& a = db.admin();
        SequenceRow(a, "A", "T", 7, 3);
        RefuseInserts(a, kind, "sinv", "", k.refusals, "header refused");
        Client c(db, kind, s.password, storetest::NumberedForm());
        c.FillNew(k.rows);
        std::string error;
        try {
            c.Save();
        } catch (const std::exception& e) {
            error = e.what();
        }
        const int checks = c.Statements("select docno from sinv where docno");
        if (!pg || k.refusals > 1) {
            EXPECT_EQ(error, "header refused");
            EXPECT_EQ(checks, pg ? k.seen : 1);
            if (pg) {
                EXPECT_EQ(One(a, "select last_value from refusals"), std::to_string(k.seen));
            }
            EXPECT_EQ(One(a, "select count(*) from sinvdet"), "0");
            EXPECT_EQ(One(a, "select count(*) from sinv"), "0");
            EXPECT_EQ(One(a, "select lastno from sequence"), "7");
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(checks, 2);  // the number is checked again before the header's second attempt
        EXPECT_EQ(One(a, "select last_value from refusals"), std::to_string(k.seen));
        const double id = c.sd->PrimaryTableId;
        EXPECT_EQ(One(a, "select docno from sinv where sinvid = " + RecordIdText(id)), "A007");
        EXPECT_EQ(Column(a, "select item || '|' || (sinvdetid - " + RecordIdText(id) +
                                ") from sinvdet where sinvid = " + RecordIdText(id) + " order by sinvdetid"),
                  (k.rows ? std::vector<std::string>{"item1|1", "item2|2", "item3|3"}
                          : std::vector<std::string>{}));
        EXPECT_EQ(One(a, "select lastno from sequence"), "8");
    }
}

// Every record of a loaded store as one line: frame, row, field, table, type letter, value, old value, id
// value, record id (its distance from `base`), parent row, order, zero flag, save class; a value longer
// than 40 characters as its length, its first 12 and its last 4 characters.
inline std::vector<std::string> LoadedRecords(const TStoreData& sd, double base) {
    const auto text = [](const std::string& v) {
        if (v.size() <= 40) return v;
        return "[" + std::to_string(v.size()) + "]" + v.substr(0, 12) + "..." + v.substr(v.size() - 4);
    };
    const auto number = [](double v) { return v == 0 ? std::string("0") : RecordIdText(v); };
    std::vector<std::string> out;
    for (const auto& p : sd.FieldList) {
        const TFieldRec& r = *p;
        out.push_back(std::to_string(r.FrameNo) + "|" + std::to_string(r.RowNo) + "|" + r.FieldName + "|" +
                      r.TableName + "|" + r.DataType + "|" + text(r.Value) + "|" + text(r.OldValue) + "|" +
                      number(r.IdValue) + "|" + (r.RecordId > 0 ? number(r.RecordId - base) : "-") + "|" +
                      std::to_string(r.ParentRowNo) + "|" + std::to_string(r.Orders) + "|" +
                      (r.ZeroValue ? "z" : "-") + "|" +
                      std::string(1, r.PrimaryTable ? r.PrimaryTable : '0'));
    }
    return out;
}

// What a load gives per column type, record by record, with the record-id list, the row counts, the rows
// noted as inserted and each field's list of positions: texts with quotes, backslashes and line ends, a
// long memo, nulls, dates, numbers of the column's scale and as the server keeps them (trailing zeros,
// negatives, zero), the source-key value and the enciphered one; loaded twice into one store, traced and
// not.
inline void LoadedValuesPerColumnType(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = FormWithMemoAndDate();
    MakeTables(db, kind, s.password, form);
    Client c(db, kind, s.password, form);
    TStoreData& sd = *c.sd;
    SubmitSampleInvoice(sd, true);
    c.Save();
    const double id = sd.PrimaryTableId;
    db::IDbConnection& a = db.admin();
    // Numbers the store would not write itself: nulls, and values at the column's limits.
    a.ExecuteDirect("update sinvdet set qty = null, price = null where sinvdetrow = 2");
    a.ExecuteDirect("update sinvdet set price = 99999999.99 where sinvdetrow = 6");
    a.ExecuteDirect("update sinv set rate = -0.01");

    Client r(db, kind, s.password, form);
    // Each load, traced or not, gives these lines.
    const std::vector<std::string> once = {
        "1|1|docno|SINV|c|D'1\\|D'1\\|0|0|0|1|z|a",
        "1|1|docdate|SINV|d|05/03/2024|05/03/2024|0|0|0|2|z|a",
        "1|1|amount|SINV|n|12.35|12.35|0|0|0|3|z|a",
        "1|1|customer|SINV|c|Acme|Acme|55|0|0|4|z|a",
        "1|1|note|SINV|c|my secret|my secret|0|0|0|5|z|a",
        "1|1|rate|SINV|n|-0.01|-0.01|0|0|0|6|z|a",
        "1|1|qopcurrencydec||c|||0|-|0|7|z|b",
        "2|1|item|SINVDET|c|plain|plain|0|1|0|1|z|b",
        "2|1|qty|SINVDET|n|3|3|0|1|0|2|z|b",
        "2|1|price|SINVDET|n|1.5|1.5|0|1|0|3|z|b",
        "2|1|sinvdetrow|SINVDET|n|1|1|0|1|0|4|z|b",
        "2|1|remark|SINVDET|t|short|short|0|1|0|5|z|b",
        "2|1|due|SINVDET|d|05/03/2024|05/03/2024|0|1|0|6|z|b",
        "2|1|oldqty||n|3|3|0|-|0|7|z|b",
        "2|2|item|SINVDET|c|||0|2|0|1|z|b",
        "2|2|qty|SINVDET|n|0|0|0|2|0|2|z|b",
        "2|2|price|SINVDET|n|0|0|0|2|0|3|z|b",
        "2|2|sinvdetrow|SINVDET|n|2|2|0|2|0|4|z|b",
        "2|2|remark|SINVDET|t|||0|2|0|5|z|b",
        "2|2|due|SINVDET|d|||0|2|0|6|z|b",
        "2|2|oldqty||n|0|0|0|-|0|7|z|b",
        "2|3|item|SINVDET|c|O'Brien \\ x\\'|O'Brien \\ x\\'|0|3|0|1|z|b",
        "2|3|qty|SINVDET|n|-7|-7|0|3|0|2|z|b",
        "2|3|price|SINVDET|n|1234567.89|1234567.89|0|3|0|3|z|b",
        "2|3|sinvdetrow|SINVDET|n|3|3|0|3|0|4|z|b",
        "2|3|remark|SINVDET|t|it's a\r\nmemo \\n with 'quotes'\\|it's a\r\nmemo \\n with "
        "'quotes'\\|0|3|0|5|z|b",
        "2|3|due|SINVDET|d|29/02/2024|29/02/2024|0|3|0|6|z|b",
        "2|3|oldqty||n|-7|-7|0|-|0|7|z|b",
        "2|4|item|SINVDET|c|  spaced  |  spaced  |0|4|0|1|z|b",
        "2|4|qty|SINVDET|n|0|0|0|4|0|2|z|b",
        "2|4|price|SINVDET|n|0.01|0.01|0|4|0|3|z|b",
        "2|4|sinvdetrow|SINVDET|n|4|4|0|4|0|4|z|b",
        "2|4|remark|SINVDET|t|[3001]mmmmmmmmmmmm...mmm'|[3001]mmmmmmmmmmmm...mmm'|0|4|0|5|z|b",
        "2|4|due|SINVDET|d|31/12/1999|31/12/1999|0|4|0|6|z|b",
        "2|4|oldqty||n|0|0|0|-|0|7|z|b",
        "2|5|item|SINVDET|c|\\|\\|0|5|0|1|z|b",
        "2|5|qty|SINVDET|n|12|12|0|5|0|2|z|b",
        "2|5|price|SINVDET|n|-0.5|-0.5|0|5|0|3|z|b",
        "2|5|sinvdetrow|SINVDET|n|5|5|0|5|0|4|z|b",
        "2|5|remark|SINVDET|t|\\'|\\'|0|5|0|5|z|b",
        "2|5|due|SINVDET|d|||0|5|0|6|z|b",
        "2|5|oldqty||n|12|12|0|-|0|7|z|b",
        "2|6|item|SINVDET|c|t|t|0|6|0|1|z|b",
        "2|6|qty|SINVDET|n|1000000|1000000|0|6|0|2|z|b",
        "2|6|price|SINVDET|n|99999999.99|99999999.99|0|6|0|3|z|b",
        "2|6|sinvdetrow|SINVDET|n|6|6|0|6|0|4|z|b",
        "2|6|remark|SINVDET|t|||0|6|0|5|z|b",
        "2|6|due|SINVDET|d|01/01/2000|01/01/2000|0|6|0|6|z|b",
        "2|6|oldqty||n|1000000|1000000|0|-|0|7|z|b",
        "id 1  1    |0|sinv",
        "id 2  1    |1|sinvdet",
        "id 2  2    |2|sinvdet",
        "id 2  3    |3|sinvdet",
        "id 2  4    |4|sinvdet",
        "id 2  5    |5|sinvdet",
        "id 2  6    |6|sinvdet",
        "counts 1,6",
        "inserted \"DC2=i1,i2,i3,i4,i5,i6,\"",
        "docno at 0",
        "docdate at 1",
        "amount at 2",
        "customer at 3",
        "note at 4",
        "rate at 5",
        "qopcurrencydec at 6",
        "item at 7,14,21,28,35,42",
        "qty at 8,15,22,29,36,43",
        "price at 9,16,23,30,37,44",
        "sinvdetrow at 10,17,24,31,38,45",
        "remark at 11,18,25,32,39,46",
        "due at 12,19,26,33,40,47",
        "oldqty at 13,20,27,34,41,48",
    };
    std::vector<std::string> want;
    for (const char* pass : {"pass 1", "pass 2"}) {
        want.push_back(pass);
        want.insert(want.end(), once.begin(), once.end());
    }
    std::vector<std::string> got;
    for (int pass = 1; pass <= 2; ++pass) {
        if (pass == 2) r.gf().DoDebug->Msg = nullptr;  // the second load with the trace off
        r.sd->LoadTrans(id);
        const TStoreData& l = *r.sd;
        got.push_back("pass " + std::to_string(pass));
        for (const std::string& line : LoadedRecords(l, id)) got.push_back(line);
        const size_t w = static_cast<size_t>(r.gf().MaxRecid);
        for (int i = 0; i < l.RecordIdList.Count(); ++i) {  // frame and row, the id's distance, the table
            const std::string line = l.RecordIdList[i];
            const std::string idText = platform::Trim(line.substr(8, w));
            got.push_back("id " + line.substr(0, 8) + "|" +
                          (idText.empty() ? "-" : RecordIdText(Num(idText) - id)) + "|" + line.substr(8 + w));
        }
        got.push_back("counts " + l.RowCountList.CommaText());
        got.push_back("inserted " + l.ins_del_rows.CommaText());
        for (const auto& f : l.structdef->flds)
            got.push_back(f->FieldName + " at " + f->DataRows->CommaText());
    }
    if (std::getenv("QO_STORE_DUMP"))  // the lines as C++ literals
        for (const std::string& g : got) {
            std::string e;
            for (const char ch : g)
                e += ch == '\\'   ? "\\\\"
                     : ch == '"'  ? "\\\""
                     : ch == '\r' ? "\\r"
                     : ch == '\n' ? "\\n"
                                  : std::string(1, ch);
            std::fprintf(stderr, "        \"%s\",\n", e.c_str());
        }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i;

    // Without the no-save fields the records come in row order: the load leaves them as the sort leaves
    // them, lookups and the fields' position lists included.
    std::string plain = form;
    for (const std::string name : {"oldqty", "qopcurrencydec"}) {
        const size_t from = plain.find("<" + name + " "), to = plain.find("</" + name + ">");
        plain.erase(from, to + name.size() + 3 - from);
    }
    Client p(db, kind, s.password, plain);
    p.sd->LoadTrans(id);
    const auto state = [&](TStoreData& l) {
        std::vector<std::string> out = LoadedRecords(l, id);
        for (const auto& f : l.structdef->flds)
            out.push_back(f->FieldName + " at " + f->DataRows->CommaText());
        for (const auto& rec : l.FieldList)
            out.push_back(std::to_string(l.GetFieldIndex(rec->FieldName, rec->RowNo)) + " " +
                          std::to_string(l.GetTableFieldIndex(rec->FieldName, rec->TableName, rec->RowNo)));
        return out;
    };
    const std::vector<std::string> loaded = state(*p.sd);
    EXPECT_EQ(loaded.size(), 42u + 12u + 42u);  // 6 header and 36 grid records, 12 fields
    p.sd->SortRowOrder();
    EXPECT_EQ(state(*p.sd), loaded);
}

}  // namespace storeservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_STORE_SERVER_CASES(Suite, server, kind)                                                         \
    QO_SERVER_CASES(Suite, server, kind, storeservertest, SaveLoadEditRoundTrip, TwoSessionsNumberGapFree, \
                    AutoNumberPrefixesAndUniqueness, AutoNumberPreviewReadsTogether,                       \
                    SaveNumberReadsWithTheIds, PreviewReadsServeTheSave, DynamicPrefixAndPostSaveNumbers,  \
                    DeleteAndCancel, HistoryInBothLayouts, PacketsAndOutbound, ImagesStoredAndRemoved,     \
                    AmendmentSavedAcceptedAndDiscarded, WebLoad, TreeLinksAddedAndRemoved,                 \
                    ActivePrefixField, SubFrameRowsKeepTheirParents, BindingProbeServesTheFirstSave,       \
                    RowsWrittenByANewSave, RowRefusedOnceAmongMany, HeaderRefusedWithItsRows,              \
                    LoadedValuesPerColumnType)
