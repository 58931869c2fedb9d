#pragma once
// Cases of the record store on a real server, written once and run on each kind. Each case works in a fresh
// baseline schema (PostgreSQL) or database (MariaDB) to which it adds the tables of the test form.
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
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uStoreData.h"

namespace storeservertest {

// The tables of the test form, with the system columns of a header table.
inline void CreateFormTables(db::IDbConnection& admin, const std::string& kind) {
    const std::string ts = kind == "postgre" ? "timestamp" : "datetime";
    admin.ExecuteDirect("create table sinv (sinvid numeric(16,0), docno varchar(20), docdate " + ts +
                        ", amount numeric(12,2), customer numeric(16,0), note varchar(200), rate numeric(10,2), "
                        "createdon " + ts + ", createdby varchar(50), modifiedon " + ts +
                        ", username varchar(50), siteno numeric(5,0), cancel varchar(1), cancelremarks "
                        "varchar(200), sourceid numeric(16,0), mapname varchar(20))");
    admin.ExecuteDirect("create table sinvdet (sinvdetid numeric(16,0), sinvid numeric(16,0), sinvdetrow "
                        "numeric(5,0), item varchar(20), qty numeric(10,0), price numeric(10,2))");
    admin.ExecuteDirect("create table customers (customersid numeric(16,0), name varchar(40))");
    admin.ExecuteDirect("insert into customers values (55, 'Acme')");
}

// One session on the case's database with a form model and a store on it.
struct Client {
    Client(dbmtest::TestDb& db, const std::string& kind, const std::string& password, const std::string& form)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          def(std::make_unique<TStructDef>(*provider, "sinv", "", "", platform::TXMLDocument::FromXML(form))) {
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
    void Save() {
        TDBManager& dbm = *session.dbm;
        dbm.StartTransaction("app1");
        try {
            sd->StoreTrans();
            dbm.Commit("app1");
        } catch (...) {
            dbm.RollBack("app1");
            throw;
        }
        const double id = sd->PrimaryTableId;
        sd->EndSave();
        sd->SetRecid(id);
    }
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
    int Statements(const std::string& head) const {
        return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const std::string& t) {
            return platform::StartsStr(head, platform::LowerCase(platform::TrimLeft(t)));
        }));
    }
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
    CreateFormTables(db.admin(), kind);
    Client c(db, kind, s.password, storetest::kForm);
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
    EXPECT_EQ(Column(a, "select sinvdetrow from sinvdet order by sinvdetrow"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Column(a, "select count(distinct sinvdetid) from sinvdet"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Num(One(a, "select min(sinvid) from sinvdet")), id);
    EXPECT_EQ(Num(One(a, "select max(sinvid) from sinvdet")), id);
    EXPECT_FALSE(c.sd->IsTransChanged());

    // A second store reads the same values, old values and ids.
    Client r(db, kind, s.password, storetest::kForm);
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
    EXPECT_EQ(Column(a, "select item from sinvdet order by sinvdetrow"), (std::vector<std::string>{"item1", "new"}));
    EXPECT_EQ(One(a, "select qty from sinvdet where item = 'item1'"), "20");
    EXPECT_EQ(c.gf().DecryptFldValue(One(a, "select note from sinv"), "c"), "other secret");
    EXPECT_EQ(One(a, "select createdby from sinv"), "alice");
}

inline void SequenceRow(db::IDbConnection& a, const std::string& prefix, const std::string& active, int lastno,
                        int digits, const std::string& prefixfield = "") {
    a.ExecuteDirect("insert into sequence (sequenceid, prefix, transtype, fieldname, activesequence, lastno, "
                    "noofdigits, prefixfield) values (" +
                    std::to_string(1000 + lastno) + ", '" + prefix + "', 'sinv', 'docno', '" + active + "', " +
                    std::to_string(lastno) + ", " + std::to_string(digits) + ", '" + prefixfield + "')");
}

inline void TwoSessionsNumberGapFree(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    CreateFormTables(db.admin(), kind);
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
    EXPECT_TRUE(errors[0].empty() && errors[1].empty()) << (errors[0].empty() ? "" : errors[0][0])
                                                        << (errors[1].empty() ? "" : errors[1][0]);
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
    CreateFormTables(db.admin(), kind);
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
    c.FillNew(1);
    try {
        c.Save();
        FAIL() << "saved";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to get unique number. Please Save again");
    }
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

inline void DynamicPrefixAndPostSaveNumbers(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    CreateFormTables(db.admin(), kind);
    db::IDbConnection& a = db.admin();
    // The prefix comes from field rate's value ":K,100,6": a new row for prefix K starting at 100.
    SequenceRow(a, "", "T", 1, 2, "rate");
    a.ExecuteDirect("create unique index sequence_prefix on sequence (transtype, fieldname, prefix)");
    std::string form = storetest::NumberedForm();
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

inline void DeleteAndCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    CreateFormTables(db.admin(), kind);
    db::IDbConnection& a = db.admin();
    Client c(db, kind, s.password, storetest::kForm);
    c.FillNew(2);
    c.Save();
    const double first = c.sd->PrimaryTableId;
    c.FillNew(1);
    c.Save();
    const double second = c.sd->PrimaryTableId;

    Client d(db, kind, s.password, storetest::kForm);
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
    sd.DeleteTrans(0);
    EXPECT_TRUE(sd.Deleted);
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");
    EXPECT_EQ(One(a, "select count(*) from sinvdet"), "1");

    sd.DeleteControl.clear();
    sd.LoadTrans(second);
    sd.CancelTrans("wrong customer");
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

}  // namespace storeservertest
