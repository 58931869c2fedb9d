#pragma once
// Cases of the transaction controller on a real server, written once and run on each kind: the store's
// test form numbered from the sequence table, filled through the controller and saved in the caller's
// database transaction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/transactions/MDMapServerCases.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uDbCall.h"

namespace dbcallservertest {

using storeservertest::Column;
using storeservertest::Num;
using storeservertest::One;

// The numbered test form with every field allowed empty and repeated, so that a save passes validation with
// the values a case submits.
inline std::string InvoiceForm() {
    return platform::StringReplace(storetest::NumberedForm(), "<a12>", "<a9>True</a9><a15>True</a15><a12>",
                                   platform::rfReplaceAll);
}

// A session with a controller bound to the numbered test form.
struct Caller {
    Caller(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
           const std::string& form = InvoiceForm())
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          doc(platform::TXMLDocument::FromXML(form)) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        g.IsService = true;
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_STORE_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        call = std::make_unique<TDbCall>();
        call->Dbm = session.dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("sinv");
    }
    // A new invoice of `rows` lines submitted as a client does: each grid field once per row.
    void Fill(int rows) {
        TDbCall& c = *call;
        c.SubmitValue("docno", "", "", 0, 0, 0);
        c.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
        c.SubmitValue("amount", "12.5", "", 0, 0, 0);
        c.SubmitValue("customer", "Acme", "", 55, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("item", "item" + std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("qty", std::to_string(10 + r), "", 0, 0, 0);
            c.SubmitValue("price", "1.25", "", 0, 0, 0);
            c.SubmitValue("sinvdetrow", "", "", 0, 0, 0);
        }
    }
    // ValidateAndSave in a database transaction, committed when it passed, rolled back otherwise.
    std::string Save() {
        TDBManager& dbm = *session.dbm;
        dbm.gf->TransCheckCount = 0;
        dbm.StartTransaction("app1");
        try {
            const std::string r = call->ValidateAndSave();
            if (call->ErrorStr.empty())
                dbm.Commit("app1");
            else
                dbm.RollBack("app1");
            return r;
        } catch (...) {
            dbm.RollBack("app1");
            throw;
        }
    }
    bool Traced(const std::string& line) const {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
};

inline void NewTransactionSaved(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    Caller c(db, kind, s.password);
    c.Fill(3);
    EXPECT_EQ(c.Save(), "");
    TDbCall& call = *c.call;
    EXPECT_EQ(call.ErrorStr, "");
    db::IDbConnection& a = db.admin();
    ASSERT_EQ(One(a, "select count(*) from sinv"), "1");
    EXPECT_EQ(One(a, "select docno from sinv"), "INV/00001");
    EXPECT_EQ(One(a, "select lastno from sequence"), "2");
    EXPECT_EQ(Num(One(a, "select customer from sinv")), 55);
    EXPECT_EQ(Column(a, "select item from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"item1", "item2", "item3"}));
    EXPECT_EQ(Num(One(a, "select sinvid from sinv")), call.LastSavedId);
    EXPECT_EQ(Num(call.Parser->GetVarValue("recordid")), call.LastSavedId);
    EXPECT_EQ(call.AutoGenString, "Number-INV/00001");
    EXPECT_EQ(call.StoreData->FieldList.size(), 0u);  // cleared after the save
    EXPECT_TRUE(c.Traced("DbCall/Executing ProcessDataExch..."));
    EXPECT_TRUE(c.Traced("Storedata/ProcessFormNotifications ends."));

    // The after-save status: an underscore hands its text back, "T" goes on, anything else fails the save.
    struct Case {
        std::string status, result, error;
    };
    const std::vector<Case> cases = {
        {"_saved 2", "saved 2", ""}, {"T", "", ""}, {"stock too low", "", "stock too low"}};
    int stored = 1;
    for (const Case& k : cases) {
        call.Struct->ExprSetList.SetText("{aftersave}\r\naftersavestatus := {" + k.status + "}\r\n");
        call.Parser->RegisterVar("aftersavestatus", 'c', "");
        call.Parser->RegisterVar("displayfieldname", 'c', "");
        c.Fill(1);
        if (k.error.empty()) {
            EXPECT_EQ(c.Save(), k.result) << k.status;
            ++stored;
        } else {
            try {
                c.Save();
                ADD_FAILURE() << "the save went through";
            } catch (const platform::EDatabaseError& e) {
                EXPECT_EQ(std::string(e.what()), k.error);
            }
            call.Clear();
        }
        EXPECT_EQ(One(a, "select count(*) from sinv"), std::to_string(stored)) << k.status;
    }
}

// A save with a connection whose transaction is gone is refused instead of reported as done.
inline void LostTransactionRefused(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    Caller c(db, kind, s.password);
    c.Fill(1);
    TDbCall& call = *c.call;
    call.ClearFields = false;
    if (kind == "mysql" || kind == "mariadb") {
        EXPECT_EQ(call.ValidateAndSave(), "");  // the open-transaction check is not made for this kind
        EXPECT_FALSE(c.session.dbm->gf->Db_Conn_Lost);
        return;
    }
    try {
        call.ValidateAndSave();
        ADD_FAILURE() << "the save outside a transaction went through: " << call.ErrorStr;
    } catch (const platform::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Error in posting data. Please resave the transaction.");
    }
    EXPECT_TRUE(c.session.dbm->gf->Db_Conn_Lost);
}

// Load with its row markers, an edit that drops a row, a deletion and a cancel run twice.
inline void LoadEditDeleteCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    db::IDbConnection& a = db.admin();
    double first = 0, second = 0;
    {
        Caller c(db, kind, s.password);
        c.Fill(3);
        ASSERT_EQ(c.Save(), "");
        first = c.call->LastSavedId;
        c.Fill(1);
        ASSERT_EQ(c.Save(), "");
        second = c.call->LastSavedId;
    }
    ASSERT_GT(first, 0);

    Caller e(db, kind, s.password);
    TDbCall& call = *e.call;
    call.LoadData(first);
    EXPECT_EQ(call.StoreData->GetFieldValue("item", 3), "item3");
    EXPECT_EQ(call.maxrows.Text(), "*\r\n3\r\n");
    EXPECT_EQ(call.NewMaxRows.Text(), "*\r\n0\r\n");
    EXPECT_EQ(Num(call.Parser->GetVarValue("recordid")), first);
    call.SubmitValue("amount", "20", "", 0, 0, 0);
    for (const char* item : {"new1", "new2"}) call.SubmitValue("item", item, "", 0, 0, 0);
    EXPECT_EQ(e.Save(), "");
    EXPECT_TRUE(e.Traced("Frame 2 No of Rows Before =3 After = 2"));
    EXPECT_EQ(
        Column(a, "select item from sinvdet where sinvid = " + RecordIdText(first) + " order by sinvdetrow"),
        (std::vector<std::string>{"new1", "new2"}));
    EXPECT_EQ(Num(One(a, "select amount from sinv where sinvid = " + RecordIdText(first))), 20);
    EXPECT_EQ(One(a, "select docno from sinv where sinvid = " + RecordIdText(first)), "INV/00001");

    TDBManager& dbm = *e.session.dbm;
    dbm.StartTransaction("app1");
    call.DeleteData(first);
    dbm.Commit("app1");
    EXPECT_EQ(One(a, "select count(*) from sinv where sinvid = " + RecordIdText(first)), "0");
    EXPECT_EQ(One(a, "select count(*) from sinvdet where sinvid = " + RecordIdText(first)), "0");

    for (int run = 0; run < 2; ++run) {  // the second cancel finds the record cancelled and changes nothing
        dbm.StartTransaction("app1");
        call.CancelTransaction(second, "typed twice");
        dbm.Commit("app1");
        EXPECT_TRUE(platform::SameText(
            One(a, "select cancel from sinv where sinvid = " + RecordIdText(second)), "T"));
    }
    EXPECT_EQ(One(a, "select cancelremarks from sinv where sinvid = " + RecordIdText(second)), "typed twice");
}

// Three records posted from an XML text, the second refused: the other two are committed.
inline void PostXMLCommitsValidRecords(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    // Records without a customer; the amount must be given.
    db.admin().ExecuteDirect(kind == "postgre" ? "alter table sinv drop constraint fk_customer_sinv"
                                               : "alter table sinv drop foreign key fk_customer_sinv");
    const std::string amount = "<a4>12</a4><a5>2</a5><a6>Accept</a6><a7/><a9>True</a9>";
    Caller c(
        db, kind, s.password,
        platform::StringReplace(InvoiceForm(), amount, platform::StringReplace(amount, "True", "False")));
    const std::string xml =
        "<data><r><docdate>05/03/2024</docdate><amount>1</amount><item>a</item><qty>1</qty></r>"
        "<r><docdate>05/03/2024</docdate><item>b</item></r>"
        "<r/>"
        "<r><docdate>06/03/2024</docdate><amount>3</amount><item>c</item><item>d</item></r></data>";
    const std::string result = c.call->PostXML(xml, "sinv");
    EXPECT_EQ(result, "Amount* cannot be left empty.");
    db::IDbConnection& a = db.admin();
    EXPECT_EQ(Column(a, "select amount from sinv order by amount").size(), 2u) << result;
    EXPECT_EQ(Column(a, "select item from sinvdet order by item"), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(c.call->PostXML("<data/>", "sinv"), "Transactions commited");
    EXPECT_EQ(c.call->PostXML((c.session.dir / "missing.xml"), "sinv"), "");
}

// The master-data maps of the mapped invoice form through the controller: a save adds stock per item and
// counts the invoice, the deletion takes both back.
inline void MapsPostedAndReversed(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, mdmapservertest::MappedForm());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    Caller c(db, kind, s.password,
             platform::StringReplace(mdmapservertest::MappedForm(), "<a12>",
                                     "<a9>True</a9><a15>True</a15><a12>", platform::rfReplaceAll));
    c.Fill(2);
    c.call->SubmitValue("postprice", "t", "", 0, 0, 0);
    ASSERT_EQ(c.Save(), "");
    EXPECT_EQ(c.call->ErrorStr, "");
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 111.00 1.25", "item2 112.00 1.25", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");

    TDBManager& dbm = *c.session.dbm;
    dbm.StartTransaction("app1");
    c.call->DeleteData(c.call->LastSavedId);
    dbm.Commit("app1");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "0");
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "0");
    const std::vector<std::string> stock = mdmapservertest::Stock(a);
    ASSERT_EQ(stock.size(), 3u);
    EXPECT_EQ(stock[0].substr(0, 12), "item1 100.00");
    EXPECT_EQ(stock[1].substr(0, 12), "item2 100.00");
}

// The form's event scripts run around the save and the deletion; the lock row of a load under
// Qop_LockOnRead keeps another session from deleting, and the deletion drops it.
inline void EventScriptsAndLockRow(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    db::IDbConnection& a = db.admin();
    const auto script = [](const std::string& name, const std::string& event, const std::string& line) {
        return "<" + name + " apply=\"" + event + "\"><s op=\"5\" task=\"scripts\"><x><y><l>" + line +
               "</l></y></x></s></" + name + ">";
    };
    std::string form = InvoiceForm();
    form.insert(form.rfind("</root>"),
                "<scripts>" + script("s1", "Before save transaction", "ran := ran + {b}") +
                    script("s2", "After save transaction", "ran := ran + {a}") +
                    script("s3", "After delete transaction", "ran := ran + {d}") + "</scripts>");
    Caller c(db, kind, s.password, form);
    TDbCall& call = *c.call;
    call.Parser->RegisterVar("ran", 'c', "");
    c.Fill(2);
    ASSERT_EQ(c.Save(), "");
    EXPECT_EQ(call.Parser->GetVarValue("ran"), "ba");
    const double id = call.LastSavedId;
    const std::string rid = RecordIdText(id);

    // A formula's copy of the saved record enters its values as a new record; an unknown record copies
    // nothing and raises nothing.
    {
        Caller copy(db, kind, s.password, form);
        TGeneralFunctions& cg = *copy.session.dbm->gf;
        copy.call->CopyTrans(id);
        EXPECT_TRUE(cg.CopyTrans);
        EXPECT_EQ(copy.call->StoreData->GetFieldValue("item", 2), "item2");
        EXPECT_EQ(copy.call->StoreData->GetFieldValue("docno", 1), "INV/00001");
        for (const auto& r : copy.call->StoreData->FieldList) EXPECT_EQ(r->RecordId, 0) << r->FieldName;
        cg.CopyTrans = false;
        copy.call->NewTrans();
        EXPECT_TRUE(copy.call->StoreData->FieldList.empty());
        copy.call->CopyTrans(id + 1000);
        EXPECT_FALSE(cg.CopyTrans);
        EXPECT_TRUE(copy.call->StoreData->FieldList.empty());
    }

    TGeneralFunctions& g = *c.session.dbm->gf;
    g.Qop_LockOnRead = true;
    g.SessionId = "s1";
    call.LoadData(id);
    EXPECT_FALSE(call.RecordLocked);
    EXPECT_EQ(One(a, "select username from qotranscontrol where recordid = " + rid + " and sessionid = 's1'"),
              "alice");

    Caller other(db, kind, s.password, form);
    TGeneralFunctions& og = *other.session.dbm->gf;
    og.Qop_LockOnRead = true;
    og.SessionId = "s2";
    og.username = "bob";
    other.call->LoadData(id);
    EXPECT_TRUE(other.call->RecordLocked);
    TDBManager& odbm = *other.session.dbm;
    odbm.StartTransaction("app1");
    try {
        other.call->DeleteData(id);
        ADD_FAILURE() << "a record opened by another session was deleted";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "This transaction cannot be deleted,it is already opened by user - alice");
    }
    odbm.RollBack("app1");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");

    TDBManager& dbm = *c.session.dbm;
    dbm.StartTransaction("app1");
    call.DeleteData(id);
    dbm.Commit("app1");
    EXPECT_EQ(call.Parser->GetVarValue("ran"), "bad");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "0");
    EXPECT_EQ(One(a, "select count(*) from qotranscontrol where recordid = " + rid + " and sessionid = 's1'"),
              "0");
}

// The cancel of the record held: the after-cancel status decides, and the maps are taken back once.
inline void CancelDataStatusAndReversal(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, mdmapservertest::MappedForm());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    const std::string form = platform::StringReplace(mdmapservertest::MappedForm(), "<a12>",
                                                     "<a9>True</a9><a15>True</a15><a12>", platform::rfReplaceAll);
    struct Case {
        std::string status;
        bool cancels;
    };
    const std::vector<Case> cases = {{"No stock", false}, {"_noted", true}, {"T", true}};
    std::vector<double> ids;
    {
        Caller c(db, kind, s.password, form);
        for (size_t i = 0; i < cases.size(); ++i) {
            c.Fill(1);
            ASSERT_EQ(c.Save(), "");
            ids.push_back(c.call->LastSavedId);
        }
    }
    ASSERT_EQ(One(a, "select invoices from customer where customerid = 55"), "3");
    int invoices = 3;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        Caller c(db, kind, s.password, form);
        TDbCall& call = *c.call;
        call.LoadData(ids[i]);
        call.Struct->ExprSetList.SetText("{aftercancel}\r\naftercancelstatus := {" + k.status + "}\r\n");
        call.Parser->RegisterVar("aftercancelstatus", 'c', "");
        TDBManager& dbm = *c.session.dbm;
        dbm.StartTransaction("app1");
        try {
            call.CancelData(ids[i], "by test");
            EXPECT_TRUE(k.cancels) << k.status;
            dbm.Commit("app1");
            --invoices;
        } catch (const platform::EDatabaseError& e) {
            EXPECT_FALSE(k.cancels) << k.status;
            EXPECT_EQ(std::string(e.what()), k.status);
            dbm.RollBack("app1");
        }
        EXPECT_TRUE(c.Traced("Completed Cancellation") == k.cancels) << k.status;
        const std::string cancel = One(a, "select cancel from sinv where sinvid = " + RecordIdText(ids[i]));
        EXPECT_EQ(platform::SameText(cancel, "T"), k.cancels) << k.status;
        EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), std::to_string(invoices))
            << k.status;
    }
}

}  // namespace dbcallservertest
