#pragma once
// Cases of the transaction controller on a real server, written once and run on each kind: the store's
// test form numbered from the sequence table, filled through the controller and saved in the caller's
// database transaction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/formula/ConditionRows.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/MDMapServerCases.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoAmend.h"

namespace dbcallservertest {

using storeservertest::Column;
using storeservertest::Num;
using storeservertest::One;

// `form` with every field allowed empty and repeated, so that a save passes validation with the values a
// case submits.
inline std::string AllOptional(const std::string& form) {
    return platform::StringReplace(form, "<a12>", "<a9>True</a9><a15>True</a15><a12>",
                                   platform::rfReplaceAll);
}

// The numbered test form, every field optional.
inline std::string InvoiceForm() {
    return AllOptional(storetest::NumberedForm());
}

// The numbered test form whose amount must be given.
inline std::string AmountRequired() {
    const std::string amount = "<a4>12</a4><a5>2</a5><a6>Accept</a6><a7/><a9>True</a9>";
    return platform::StringReplace(InvoiceForm(), amount, platform::StringReplace(amount, "True", "False"));
}

// A session with a controller bound to the numbered test form.
struct Caller {
    Caller(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
           const std::string& form = InvoiceForm())
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          doc(platform::TXMLDocument::FromXML(form)) {
        storeservertest::TestApp(session, "alice", &trace).IsService = true;
        call = std::make_unique<TDbCall>();
        call->Dbm = session.dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("sinv");
    }
    // A new invoice of `rows` lines submitted as a client does: each grid field once per row.
    void Fill(int rows) {
        TDbCall& c = *call;
        c.Clear();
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
    // Grid rows (item, qty) submitted in order, as a client resubmits a loaded record's grid.
    void Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
        for (const auto& [item, qty] : rows) {
            call->SubmitValue("item", item, "", 0, 0, 0);
            call->SubmitValue("qty", qty, "", 0, 0, 0);
            call->SubmitValue("price", "1.25", "", 0, 0, 0);
        }
    }
    int Statements(const std::string& head) const { return storeservertest::Statements(trace, head); }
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
    // The validator works with the controller's parser from its creation and frees none.
    EXPECT_EQ(call.Validate->Parser, call.Parser.get());
    EXPECT_FALSE(call.Validate->FreeParser);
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
    Caller c(db, kind, s.password, AmountRequired());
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
    Caller c(db, kind, s.password, AllOptional(mdmapservertest::MappedForm()));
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
    const std::string form = AllOptional(mdmapservertest::MappedForm());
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

// The tree form: every record of it is a node of the tree tables acctree and acctreelink, named by its
// document number and placed under the node in its no-save field treeparentid.
inline std::string TreeForm() {
    std::string x = storetest::Form();
    x.replace(0, 6, "<root tree=\"acc\" primaryfield=\"docno\">");
    x.replace(
        x.find("<dc2 cat"), 0,
        "<treeparentid cat=\"field\" dcno=\"1\"><a1>treeparentid</a1><a2>Parent node</a2><a3>Numeric</a3>"
        "<a4>16</a4><a5>0</a5><a6>Accept</a6><a7/><a12>False</a12></treeparentid>\n");
    return AllOptional(x);
}

// New records become nodes under the node named in treeparentid, with one link row per ancestor; a second
// sibling of the same name is refused; a node with children stays with its record, a leaf goes with its
// record and its link rows.
inline void TreeNodesSavedAndDeleted(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, TreeForm());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeTreeTables(a, "acc");
    Caller c(db, kind, s.password, TreeForm());
    TDbCall& call = *c.call;
    ASSERT_TRUE(call.TreeObj);
    const auto nodeOf = [&](double record) {
        return One(a, "select treeid from acctree where recordid = " + RecordIdText(record));
    };
    const auto add = [&](const std::string& name, double parentRecord) {
        c.Fill(1);
        call.SubmitValue("docno", name, "", 0, 0, 0);
        if (parentRecord > 0) call.SubmitValue("treeparentid", nodeOf(parentRecord), "", 0, 0, 0);
        EXPECT_EQ(c.Save(), "") << name;
        return call.LastSavedId;
    };
    const double root = add("Root", 0);
    const double left = add("Left", root);
    const double leaf = add("Leaf", left);
    const double right = add("Right", root);
    EXPECT_EQ(Column(a, "select name from acctree order by treeorder"),
              (std::vector<std::string>{"Root", "Left", "Leaf", "Right"}));
    EXPECT_EQ(Column(a, "select treelevel from acctree order by treeorder"),
              (std::vector<std::string>{"1", "2", "3", "2"}));
    EXPECT_EQ(One(a, "select transid from acctree where name = 'Leaf'"), "sinv");
    EXPECT_EQ(One(a, "select ptable from acctree where name = 'Leaf'"), "sinv");
    EXPECT_EQ(Column(a, "select parent from acctreelink where child = " + nodeOf(leaf) + " order by parent"),
              (std::vector<std::string>{nodeOf(root), nodeOf(left)}));
    EXPECT_EQ(One(a, "select count(*) from acctreelink"), "4");

    c.Fill(1);
    call.SubmitValue("docno", "Left", "", 0, 0, 0);
    call.SubmitValue("treeparentid", nodeOf(root), "", 0, 0, 0);
    try {
        c.Save();
        ADD_FAILURE() << "a second node Left under Root was added";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to Create Node");
    }
    call.Clear();
    EXPECT_EQ(One(a, "select count(*) from sinv"), "4");

    TDBManager& dbm = *c.session.dbm;
    const auto remove = [&](double record) {
        dbm.StartTransaction("app1");
        try {
            call.DeleteData(record);
            dbm.Commit("app1");
            return std::string();
        } catch (const platform::Exception& e) {
            dbm.RollBack("app1");
            return std::string(e.what());
        }
    };
    EXPECT_EQ(remove(left), "Unable to delete Node. Children Exists");
    EXPECT_EQ(One(a, "select count(*) from sinv where sinvid = " + RecordIdText(left)), "1");
    EXPECT_EQ(One(a, "select count(*) from acctree"), "4");
    EXPECT_EQ(remove(leaf), "");
    EXPECT_EQ(One(a, "select count(*) from sinv where sinvid = " + RecordIdText(leaf)), "0");
    EXPECT_EQ(Column(a, "select name from acctree order by treeorder"),
              (std::vector<std::string>{"Root", "Left", "Right"}));
    EXPECT_EQ(Column(a, "select treeorder from acctree order by treeorder"),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(One(a, "select count(*) from acctreelink"), "2");
    EXPECT_EQ(remove(left), "");
    EXPECT_EQ(remove(right), "");
    EXPECT_EQ(remove(root), "");
    EXPECT_EQ(One(a, "select count(*) from acctree"), "0");
    EXPECT_EQ(One(a, "select count(*) from acctreelink"), "0");
}

// The mapped invoice form with its history kept as a row per changed field.
inline std::string TrackedMappedForm() {
    std::string x = AllOptional(mdmapservertest::MappedForm());
    x.replace(x.find("<a2>Sales</a2>"), 14,
              "<a2>Sales</a2><a6 tchng=\"Y\" track=\"t\" ausers=\"t\" aflds=\"t\"/>");
    return x;
}

// A re-save after an edit that changes a quantity and an item, deletes a row and adds one posts the
// masters' differences only, one update per item whose total changed; the history holds the new record,
// the edit's changes and the deletion; a cancel takes the maps back once.
inline void ReSaveMasterDifferencesAndHistory(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = TrackedMappedForm();
    storeservertest::MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    double id = 0, other = 0;
    {
        Caller c(db, kind, s.password, form);
        c.Fill(0);
        c.call->SubmitValue("postprice", "f", "", 0, 0, 0);  // no highest prices
        c.Rows({{"item1", "11"}, {"item2", "12"}, {"item3", "13"}});
        ASSERT_EQ(c.Save(), "");
        id = c.call->LastSavedId;
        c.Fill(0);
        c.call->SubmitValue("postprice", "f", "", 0, 0, 0);
        c.Rows({{"item1", "1"}});
        ASSERT_EQ(c.Save(), "");
        other = c.call->LastSavedId;
    }
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 112.00 -", "item2 112.00 -", "item3 113.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "2");
    EXPECT_EQ(One(a, "select count(*) from sinvhistory where newtrans = 't'"), "2");

    // Row 2 (item2, 12) goes; row 1's quantity becomes 20, the former row 3 changes from item3 to item2 and
    // a new row of item3 comes with the deleted row's quantity: item1 +9, item2 +1, item3 unchanged.
    Caller e(db, kind, s.password, form);
    TDbCall& call = *e.call;
    call.LoadData(id);
    ASSERT_EQ(call.maxrows.Text(), "*\r\n3\r\n");
    call.StoreData->DeleteRow(2, 2);
    e.Rows({{"item1", "20"}, {"item2", "13"}, {"item3", "13"}});
    e.trace.clear();
    ASSERT_EQ(e.Save(), "");
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 121.00 -", "item2 113.00 -", "item3 113.00 -"}));
    // Five rows changed over three items: one update per item, item3's with no difference, and the count's.
    EXPECT_EQ(e.Statements("update stock"), 3);
    EXPECT_EQ(e.Statements("update customer"), 1);
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "2");
    const std::string rid = RecordIdText(id);
    EXPECT_EQ(Column(a, "select item from sinvdet where sinvid = " + rid + " order by sinvdetrow"),
              (std::vector<std::string>{"item1", "item2", "item3"}));
    // The edit's history: the changed values of the rows kept and added, then the removed row.
    EXPECT_EQ(Column(a,
                     "select concat(delflag, ' ', rowno, ' ', fieldname, ' ', coalesce(oldvalue, ''), '>', "
                     "newvalue) from sinvhistory where recordid = " +
                         rid + " and modno = '1' order by delflag, rowno, fieldname"),
              (std::vector<std::string>{"f 1 qty 11>20", "f 2 item item3>item2", "f 3 item >item3",
                                        "f 3 price 0>1.25", "f 3 qty 0>13", "t 2 item item2>item2",
                                        "t 2 price 1.25>1.25", "t 2 qty 12>12"}));

    // A row removed from the loaded record and then the record deleted: every row is reversed once.
    call.LoadData(id);
    call.StoreData->DeleteRow(2, 1);
    TDBManager& dbm = *e.session.dbm;
    dbm.StartTransaction("app1");
    call.DeleteData(id);
    dbm.Commit("app1");
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 101.00 -", "item2 100.00 -", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");
    EXPECT_NE(One(a, "select count(*) from sinvhistory where recordid = " + rid + " and transdeleted = 't'"),
              "0");

    for (int run = 0; run < 2; ++run) {  // cancelled twice, reversed once
        dbm.StartTransaction("app1");
        call.CancelTransaction(other, "wrong customer");
        dbm.Commit("app1");
        EXPECT_EQ(mdmapservertest::Stock(a),
                  (std::vector<std::string>{"item1 100.00 -", "item2 100.00 -", "item3 100.00 -"}))
            << run;
        EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "0") << run;
    }

    // The web load readies the maps as the load does: a stored row removed after it is taken back.
    e.Fill(0);
    e.call->SubmitValue("postprice", "f", "", 0, 0, 0);
    e.Rows({{"item1", "5"}});
    ASSERT_EQ(e.Save(), "");
    const double web = call.LastSavedId;
    EXPECT_EQ(mdmapservertest::Stock(a)[0], "item1 105.00 -");
    Caller w(db, kind, s.password, form);
    w.call->LoadDataForWeb(web);
    ASSERT_TRUE(w.call->MDMap);
    w.call->StoreData->DeleteRow(2, 1);
    TDBManager& wdbm = *w.session.dbm;
    wdbm.StartTransaction("app1");
    w.call->MDMap->DoUpdate();
    wdbm.Commit("app1");
    EXPECT_EQ(mdmapservertest::Stock(a)[0], "item1 100.00 -");
}

// The amendment form through the controller: an edit of a stored record is kept as a QoAmend row, leaving
// the record, its masters and its history as they were; the accept, run as the process engine runs it,
// saves the amended state with its master differences.
inline void AmendmentKeptAndAccepted(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = TrackedMappedForm();
    form.replace(0, 6, "<root amendment=\"true\">");
    storeservertest::MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    double id = 0;
    {
        Caller c(db, kind, s.password, form);
        c.Fill(2);
        c.call->SubmitValue("postprice", "f", "", 0, 0, 0);
        ASSERT_EQ(c.Save(), "");
        id = c.call->LastSavedId;
    }
    const std::vector<std::string> saved = {"item1 111.00 -", "item2 112.00 -", "item3 100.00 -"};
    ASSERT_EQ(mdmapservertest::Stock(a), saved);
    const std::string rid = RecordIdText(id);
    const std::string history = "select count(*) from sinvhistory where recordid = " + rid;
    const std::string before = One(a, history);

    {
        Caller author(db, kind, s.password, form);
        author.session.dbm->gf->username = "bob";
        TDbCall& call = *author.call;
        call.LoadData(id);
        call.StoreData->UserName = "bob";
        call.SubmitValue("amount", "99", "", 0, 0, 0);
        author.Rows({{"item1", "30"}});
        ASSERT_EQ(author.Save(), "");
        EXPECT_TRUE(call.StoreData->QoDataAmended);
    }
    EXPECT_EQ(One(a, "select count(*) from qoamend"), "1");
    EXPECT_EQ(One(a, "select amendedby from qoamend"), "bob");
    EXPECT_EQ(Num(One(a, "select amount from sinv")), 12.5);
    EXPECT_EQ(One(a, "select count(*) from sinvdet"), "2");
    EXPECT_EQ(mdmapservertest::Stock(a), saved);
    EXPECT_EQ(One(a, history), before);

    // The engine's controller loads the record; the snapshot restores the amended state over it, and the
    // stored rows it removes take their master postings back.
    Caller approver(db, kind, s.password, form);
    TDbCall& call = *approver.call;
    call.LoadData(id);
    TQoAmend accept(call.Struct.get());
    accept.StoreData = call.StoreData.get();
    accept.Parser = call.Parser.get();
    accept.DBCall = &call.NewMaxRows;
    accept.CallValidateAndSave = [&](bool) {
        call.StoreData->bDoNotInitAmendment = true;
        return approver.Save();
    };
    accept.AcceptAmend();
    EXPECT_EQ(call.ErrorStr, "");
    EXPECT_EQ(Num(One(a, "select amount from sinv")), 99);
    EXPECT_EQ(Column(a, "select item from sinvdet order by sinvdetrow"), std::vector<std::string>{"item1"});
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 130.00 -", "item2 100.00 -", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");
    EXPECT_NE(One(a, history), before);
}

// Detail rows saved one by one as transactions of their own: the first invalid row stops the run with the
// rows before it saved, a removed saved row is deleted, new rows are numbered and saved rows saved again.
inline void DetailRowsSavedOneByOne(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    db::IDbConnection& a = db.admin();
    Caller c(db, kind, s.password, AmountRequired());
    TDbCall& call = *c.call;
    call.ClearFields = false;  // each row's saved state goes back into its copy
    const std::vector<std::string> amounts = {"1", "", "3"};
    for (size_t i = 0; i < amounts.size(); ++i) {
        c.Fill(1);
        call.SubmitValue("amount", amounts[i], "", 0, 0, 0);
        call.DetailAddRow();
        call.StoreDataToFList(static_cast<int>(i));
    }
    TDBManager& dbm = *c.session.dbm;
    platform::TXMLDocument out;
    // One run in a database transaction, committed as its caller would with the rows it saved; answers
    // num:recordid of each element.
    const auto run = [&] {
        out = platform::TXMLDocument::FromXML("<rows/>");
        dbm.StartTransaction("app1");
        call.SaveDetailStructs(out.DocumentElement());
        dbm.Commit("app1");
        std::vector<std::string> rows;
        for (const platform::TXMLNode& e : out.DocumentElement().ChildElements())
            rows.push_back(e.Attribute("num") + ":" + e.Attribute("recordid"));
        return rows;
    };
    std::vector<std::string> rows = run();
    EXPECT_EQ(call.ErrorStr, "Amount* cannot be left empty.");
    ASSERT_EQ(rows.size(), 2u);
    const std::string first = One(a, "select sinvid from sinv where docno = 'INV/00001'");
    EXPECT_EQ(rows[0], "1:" + RecordIdText(Num(first)));
    EXPECT_EQ(rows[1], "2:");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "1");

    // Row 2 mended, row 1 removed.
    call.FListToStoreData(1);
    call.SubmitValue("amount", "2", "", 0, 0, 0);
    call.StoreDataToFList(1);
    call.DetailData[0]->RowNo = -1;
    call.SetRecordid(0, Num(first));
    rows = run();
    EXPECT_EQ(call.ErrorStr, "");
    EXPECT_EQ(Column(a, "select docno from sinv order by docno"),
              (std::vector<std::string>{"INV/00002", "INV/00003"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "2:" + RecordIdText(Num(One(a, "select sinvid from sinv where docno = 'INV/00002'"))));
    EXPECT_EQ(rows[1], "3:" + RecordIdText(Num(One(a, "select sinvid from sinv where docno = 'INV/00003'"))));

    // Saved again: updates of the same two records.
    call.SetRecordid(0, 0);
    for (int i = 1; i <= 2; ++i) call.SetRecordid(i, Num(rows[static_cast<size_t>(i - 1)].substr(2)));
    call.FListToStoreData(2);
    call.SubmitValue("amount", "30", "", 0, 0, 0);
    call.StoreDataToFList(2);
    EXPECT_EQ(run(), rows);
    EXPECT_EQ(Column(a, "select amount from sinv order by docno").size(), 2u);
    EXPECT_EQ(Num(One(a, "select amount from sinv where docno = 'INV/00003'")), 30);
    EXPECT_EQ(Num(One(a, "select amount from sinv where docno = 'INV/00002'")), 2);
}

// The invoice form with a calculated line amount and a header image.
inline std::string ImageForm() {
    std::string x = storetest::NumberedForm();
    x.replace(x.find("<oldqty cat"), 0,
              "<lineamt cat=\"field\" dcno=\"2\"><a1>lineamt</a1><a2>Amount</a2><a3>Numeric</a3><a4>12</a4>"
              "<a5>2</a5><a6>Calculate</a6><a7/><a12>True</a12><a13>qty*price</a13></lineamt>\n");
    x.replace(x.find("<dc2 cat"), 0,
              "<photo cat=\"field\" dcno=\"1\"><a1>photo</a1><a2>Photo</a2><a3>Image</a3><a4>0</a4><a5>0</a5>"
              "<a6>Accept</a6><a7/><a12>True</a12></photo>\n");
    return AllOptional(x);
}

// The steps around a save on a real server: the grid filled from a query, a frame recomputed (a saved
// record's number is not taken again) and checked (zero numbers dropped), the number posted after the
// save, the client's image stored and its file removed, an emptied image removed.
inline void FillRefreshNumbersAndImages(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = ImageForm();
    storeservertest::MakeTables(db, kind, s.password, form);
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    a.ExecuteDirect("update stock set maxprice = 2 where itemcode <> 'item2'");
    Caller c(db, kind, s.password, form);
    TDbCall& call = *c.call;
    TGeneralFunctions& g = *c.session.dbm->gf;
    g.PostAutoGen = true;
    call.ClearFields = false;

    c.Fill(0);
    call.DoFill(
        "<task><f><sql>select itemcode item, onhand qty, maxprice price from stock order by itemcode"
        "</sql></f></task>");
    TStoreData& sd = *call.StoreData;
    ASSERT_EQ(sd.GetRowCount(2), 3);
    EXPECT_EQ(sd.GetFieldValue("item", 3), "item3");
    sd.SubmitValue("qty", 1, "7", "", 0, 0, 0);
    call.RefreshFrame(2);
    EXPECT_EQ(Num(sd.GetFieldValue("lineamt", 1)), 14);
    EXPECT_EQ(Num(sd.GetFieldValue("lineamt", 3)), 200);
    call.ValidateFrame(2);
    EXPECT_LT(sd.GetFieldIndex("price", 2), 0);  // item2 has no price
    EXPECT_GE(sd.GetFieldIndex("price", 1), 0);

    const std::string folder = platform::ExcludeTrailingPathDelimiter(platform::NativePath(g.StartPath));
    platform::ForceDirectories(folder);
    platform::WriteFileBytes(folder + "/p.jpg", "jpeg bytes");
    platform::TXMLDocument data =
        platform::TXMLDocument::FromXML("<root><data><photo>p.jpg</photo></data></root>");
    call.XMLData = &data;
    ASSERT_EQ(c.Save(), "");
    const std::string id = RecordIdText(call.LastSavedId);
    EXPECT_EQ(One(a, "select docno from sinv"), "INV/00001");
    EXPECT_EQ(One(a, "select lastno from sequence"), "2");
    EXPECT_EQ(sd.GetFieldValue("docno", 1), "INV/00001");
    EXPECT_EQ(call.AutoGenString, "Number-INV/00001");
    EXPECT_EQ(Column(a, "select lineamt from sinvdet order by sinvdetrow").size(), 3u);
    EXPECT_EQ(One(a, "select ftype from sinvphoto where recordid = " + id), "jpg");
    EXPECT_FALSE(platform::FileExists(folder + "/p.jpg"));

    Caller e(db, kind, s.password, form);
    e.call->LoadData(call.LastSavedId);
    e.call->StoreData->SubmitValue("docno", 1, "", "", 0, 0, 0);
    e.call->RefreshFrame(1);  // a stored record is not numbered again
    EXPECT_EQ(e.call->StoreData->GetFieldValue("docno", 1), "");
    e.call->RefreshFrame(2);
    EXPECT_EQ(Num(e.call->StoreData->GetFieldValue("lineamt", 1)), 14);
    e.call->StoreData->SubmitValue("docno", 1, "INV/00001", "", 0, 0, 0);
    e.Rows({{"item1", "7"}, {"item2", "100"}, {"item3", "100"}});
    platform::TXMLDocument none = platform::TXMLDocument::FromXML("<root><data><photo/></data></root>");
    e.call->XMLData = &none;
    ASSERT_EQ(e.Save(), "");
    EXPECT_EQ(One(a, "select count(*) from sinvphoto"), "0");
    EXPECT_EQ(One(a, "select docno from sinv"), "INV/00001");
}

// The rows that submitted grid values go to, saved: each value goes to the row after the last one its
// field name (spelt the same, case included) was submitted to, whatever the order of the fields; a name
// spelt in other case starts its own count and so overwrites the values of the first rows; a header field
// stays in row 1.
inline void SubmittedRowsSaved(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    Caller c(db, kind, s.password);
    TDbCall& call = *c.call;
    call.Clear();
    call.NewMaxRows.SetText("*\r\n0\r\n");
    const std::vector<std::pair<std::string, std::string>> submitted = {
        {"docno", ""},        {"item", "a1"}, {"qty", "1"},
        {"customer", "Acme"}, {"item", "a2"}, {"item", "a3"},
        {"price", "2"},       {"qty", "2"},   {"docdate", "05/03/2024"},
        {"qty", "3"},         {"ITEM", "b1"}, {"price", "3"},
        {"item", "a4"},       {"Qty", "9"},   {"sinvdetrow", ""},
        {"item", "a5"},       {"qty", "5"},   {"customer", "Acme"},
        {"price", "4"}};
    for (const auto& [name, value] : submitted)
        call.SubmitValue(name, value, "", name == "customer" ? 55 : 0, 0, 0);
    EXPECT_EQ(call.LastRowNo, 3);
    EXPECT_EQ(call.NewMaxRows[1], "5");
    std::vector<std::string> rows;
    for (const std::string& line : c.trace)
        if (line.find('[') != std::string::npos && line.find("]=") != std::string::npos) rows.push_back(line);
    EXPECT_EQ(rows, (std::vector<std::string>{"docno[1]=", "item[1]=a1", "qty[1]=1", "customer[1]=Acme",
                                              "item[2]=a2", "item[3]=a3", "price[1]=2", "qty[2]=2",
                                              "docdate[1]=05/03/2024", "qty[3]=3", "ITEM[1]=b1", "price[2]=3",
                                              "item[4]=a4", "Qty[1]=9", "sinvdetrow[1]=", "item[5]=a5",
                                              "qty[4]=5", "customer[1]=Acme", "price[3]=4"}));
    ASSERT_EQ(c.Save(), "");
    db::IDbConnection& a = db.admin();
    EXPECT_EQ(Column(a, "select item from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"b1", "a2", "a3", "a4", "a5"}));
    EXPECT_EQ(Column(a, "select qty from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"9", "2", "3", "5", "0"}));
    EXPECT_EQ(Column(a, "select price from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"2", "3", "4", "0", "0"}));
    EXPECT_EQ(Column(a, "select sinvdetrow from sinvdet order by sinvdetrow"),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Num(One(a, "select customer from sinv")), 55);
}

// The invoice form with a third grid (sitem, sqty of 2 decimals on table sinvsum) that a copy fill fills
// from the lines, and, when `calculated`, a line amount computed from qty and price.
inline std::string CopyFillForm(bool calculated) {
    std::string x = storetest::NumberedForm();
    if (calculated)
        x.replace(
            x.find("<oldqty cat"), 0,
            "<lineamt cat=\"field\" dcno=\"2\"><a1>lineamt</a1><a2>Amount</a2><a3>Numeric</a3><a4>12</a4>"
            "<a5>2</a5><a6>Calculate</a6><a7/><a12>True</a12><a13>qty*price</a13></lineamt>\n");
    const auto field = [](const std::string& n, const char* type, const char* dec) {
        return "<" + n + " cat=\"field\" dcno=\"3\"><a1>" + n + "</a1><a2>" + n + "</a2><a3>" + type +
               "</a3><a4>20</a4><a5>" + dec + "</a5><a6>Accept</a6><a7/><a12>True</a12></" + n + ">";
    };
    x.replace(x.find("</root>"), 7,
              "<dc3 cat=\"dc\"><a1>dc3</a1><a2>Sums</a2><a3>3</a3><a5>sinvsum</a5><a6>True</a6></dc3>" +
                  field("sitem", "Character", "0") + field("sqty", "Numeric", "2") +
                  "<fgcopy cat=\"fillgrid\"><a4>Copy</a4><a6>dc3</a6><a10>dc2</a10><a7><sitem>item</sitem>"
                  "<sqty>price</sqty></a7><a13>False</a13><a18></a18></fgcopy></root>");
    return AllOptional(x);
}

// What a copy fill fills, and what the save then writes: the target rows, the lines after the fill's
// refreshes, the evaluator's row variables, with and without a calculated field in the lines.
inline void CopyFillRowsSaved(const testsupport::ServerSettings& s, const std::string& kind) {
    struct Case {
        bool calculated;
        std::vector<std::string> sqty, price, lineamt, saved;
        std::string activerow, qty;
    };
    const std::vector<std::string> sqty = {"1.5", "2.00", "3.26", "1234.50", "0.00", "7.00"},
                                   price = {"1.50", "2.00", "3.26", "1234.50", "0.00", "7.00"},
                                   saved = {"i1 1.50",    "i2 2.00", "i3 3.26",
                                            "i4 1234.50", "i5 0.00", "i6 7.00"};
    const std::vector<Case> cases = {
        // The first row is copied before the first refresh formats the lines' numbers.
        {false, sqty, price, {}, saved, "6", "6"},
        {true, sqty, price, {"1.50", "4.00", "9.78", "4938.00", "0.00", "42.00"}, saved, "6", "6"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.calculated ? "calculated" : "plain");
        dbmtest::TestDb db(s, kind);
        const std::string form = CopyFillForm(k.calculated);
        storeservertest::MakeTables(db, kind, s.password, form);
        storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
        Caller c(db, kind, s.password, form);
        TDbCall& call = *c.call;
        c.Fill(0);
        const char* prices[] = {"1.5", "2", "3.256", "1,234.5", "", "7"};
        for (int r = 1; r <= 6; ++r) {
            call.SubmitValue("item", "i" + std::to_string(r), "", 0, 0, 0);
            call.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
            call.SubmitValue("price", prices[r - 1], "", 0, 0, 0);
        }
        call.DoFillgrid("fgcopy");
        TStoreData& sd = *call.StoreData;
        const auto column = [&sd](const std::string& f, int frame) {
            std::vector<std::string> out;
            for (int r = 1; r <= sd.GetRowCount(frame); ++r) out.push_back(sd.GetFieldValue(f, r));
            return out;
        };
        EXPECT_EQ(column("sitem", 3), (std::vector<std::string>{"i1", "i2", "i3", "i4", "i5", "i6"}));
        EXPECT_EQ(column("sqty", 3), k.sqty);
        EXPECT_EQ(column("price", 2), k.price);
        if (k.calculated) {
            EXPECT_EQ(column("lineamt", 2), k.lineamt);
        }
        EXPECT_EQ(call.Parser->GetVarValue("activerow"), k.activerow);
        EXPECT_EQ(call.Parser->GetVarValue("qty"), k.qty);
        ASSERT_EQ(c.Save(), "");
        EXPECT_EQ(Column(db.admin(), "select concat(sitem, ' ', sqty) from sinvsum order by sinvsumrow"),
                  k.saved);
    }
}

// Saves one invoice of the invoice form whose field `field` has `from` replaced by `to`: the failure
// (the save's error or what it raised), empty when it saved.
inline std::string SaveEdited(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                              const std::string& field, const std::string& from, const std::string& to) {
    std::string form = InvoiceForm();
    const size_t at = form.find(from, form.find("<" + field + " "));
    if (at == std::string::npos) return "the form has no " + from + " in " + field;
    form.replace(at, from.size(), to);
    Caller c(db, kind, password, form);
    c.Fill(1);
    try {
        c.Save();
        return c.call->ErrorStr;
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A validation or field expression that cannot be prepared fails the save with its field and expression
// named, rather than standing for "no validation" or "no value"; a well-formed one decides as written.
inline void UnreadableExpressionsFailTheSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    const std::string amount = "<a4>12</a4><a5>2</a5><a6>Accept</a6><a7/>";
    const std::string rate = "<a4>10</a4><a5>2</a5><a6>Accept</a6><a7/>";
    const struct Case {
        std::string field, from, to, message;  // message empty: the save passes
    } cases[] = {
        {"amount", amount, amount + "<a14>iif(amount &gt; 50, {T}, {must exceed 50}</a14>",
         "Validation of field amount: Invalid expression \"iif(amount > 50, {T}, {must exceed 50}\" at 1: "
         "the "
         "argument list of iif is not closed"},
        {"amount", amount, amount + "<a14>iif(amount &gt;= 10, {T}, {must be 10 or more})</a14>",
         "Validation of field amount: Invalid expression \"iif(amount >= 10, {T}, {must be 10 or more})\" at "
         "12: \">=\" is no operator of the language"},
        {"rate", rate, "<a4>10</a4><a5>2</a5><a6>Calculate</a6><a7/><a13>amount *</a13>",
         "Expression of field rate: Invalid expression \"amount *\" at 8: \"*\" has no operand on its right"},
        {"amount", amount, amount + "<a14>iif(amount &gt; 10, {T}, {must exceed 10})</a14>", ""},
        {"amount", amount, amount + "<a14>iif(amount &gt; 10, {T})</a14>", ""},
        {"rate", rate, "<a4>10</a4><a5>2</a5><a6>Calculate</a6><a7/><a13>-amount*2</a13>", ""},
    };
    int saved = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        const std::string failure = SaveEdited(db, kind, s.password, k.field, k.from, k.to);
        if (!k.message.empty()) {
            EXPECT_NE(failure.find(k.message), std::string::npos) << failure;
        } else {
            EXPECT_EQ(failure, "");
            ++saved;
        }
        EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), std::to_string(saved));
    }
    EXPECT_EQ(Num(One(db.admin(), "select rate from sinv where rate is not null and rate <> 0")), -25);
}

// A validation iif(condition, {T}, {amount too small}) for every row of the condition table, on an amount
// of 12.5: a condition that holds lets the save pass, one that does not fails it with the validation's
// message, and one the language cannot read fails it with the refusal led by the field; only the passing
// saves write a record.
inline void ConditionsDecideTheValidation(const testsupport::ServerSettings& s, const std::string& kind) {
    using conditionrows::Outcome;
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    const std::string amount = "<a4>12</a4><a5>2</a5><a6>Accept</a6><a7/>";
    int saved = 0;
    for (const conditionrows::ConditionRow& row : conditionrows::Rows()) {
        SCOPED_TRACE(row.text.substr(0, 40));
        const std::string validation = "iif(" + row.text + ", {T}, {amount too small})";
        const std::string failure = SaveEdited(db, kind, s.password, "amount", amount,
                                               amount + "<a14>" + conditionrows::XmlText(validation) + "</a14>");
        switch (row.outcome) {
            case Outcome::Holds:
                EXPECT_EQ(failure, "");
                ++saved;
                break;
            case Outcome::Fails:
                EXPECT_NE(failure.find("amount too small"), std::string::npos) << failure;
                break;
            case Outcome::Refused:
                EXPECT_NE(failure.find("Validation of field amount: Invalid expression"), std::string::npos)
                    << failure;
                EXPECT_NE(failure.find(row.CauseInCall()), std::string::npos) << failure;
                break;
        }
        EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), std::to_string(saved));
    }
}

}  // namespace dbcallservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_DBCALL_SERVER_CASES(Suite, server, kind)                                                       \
    QO_SERVER_CASES(Suite, server, kind, dbcallservertest, NewTransactionSaved, LostTransactionRefused,   \
                    LoadEditDeleteCancel, PostXMLCommitsValidRecords, MapsPostedAndReversed,              \
                    EventScriptsAndLockRow, CancelDataStatusAndReversal, TreeNodesSavedAndDeleted,        \
                    ReSaveMasterDifferencesAndHistory, AmendmentKeptAndAccepted, DetailRowsSavedOneByOne, \
                    FillRefreshNumbersAndImages, SubmittedRowsSaved, CopyFillRowsSaved,                   \
                    UnreadableExpressionsFailTheSave, ConditionsDecideTheValidation)
