#pragma once
// Cases of the form runtime on a real server, written once and run on each kind: popup grid fills and fill
// tasks on the delivery test form (tests/fixtures/forms/sdel.xml: header dc1, lines dc2, batches dc3 as a
// popup of the lines bound by item code, packs dc4). Each case works in a fresh baseline schema or database
// holding the form's tables and a batch stock table of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uFillStruct.h"
#include "transactions/uValidate.h"

namespace formruntimetest {

using storeservertest::Column;

inline std::string DeliveryForm() {
    return platform::ReadFileBytes(testsupport::FormFixture("sdel.xml"));
}

// One session with the form model, a store and a validator bound as the transaction controller binds them.
struct VClient {
    VClient(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
            const std::string& form)
        : session(db, kind, password),
          provider(std::make_unique<TQoProvider>(session.dbm.get())),
          def(std::make_unique<TStructDef>(*provider, "sdel", "", "",
                                           platform::TXMLDocument::FromXML(form))) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = (session.dir / "app") + "\\";
        g.AppName = "app1";
        g.username = "alice";
        g.IsService = true;
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_STORE_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        sd = std::make_unique<TStoreData>(def.get(), def->Transid);
        sd->SetPrimaryTableName(def->PrimaryTable);
        sd->UserName = "alice";
        sd->NewTrans = true;
        v = std::make_unique<TValidate>(provider.get());
        v->sdef = def.get();
        v->SetStoreData(sd.get());
        TSorvoEVAL& p = *v->Parser;
        for (const auto& f : def->flds)  // the controller prepares the expressions in its parser
            if (!f->cexp.empty()) f->Exprn = p.Prepare(f->cexp);
        p.OnFireSQL = [this](const std::string& n, const std::string& t) { v->OnFireSql(n, t); };
        p.OnSQLGet = [this](const std::string& n, const std::string& f, std::string& r) {
            v->SQLGETValue(n, f, r);
        };
        p.OnFindRecord = [this](const std::string& n, const std::string& f, const std::string& val,
                                std::string& r) { v->OnFindRecord(n, f, val, r); };
    }
    void Put(const std::string& field, int row, const std::string& value) {
        sd->SubmitValue(field, row, value, "", 0, 0, 0);
    }
    // "field1/field2/..." of every row of the frame.
    std::vector<std::string> Rows(int frame, const std::vector<std::string>& fields) {
        std::vector<std::string> out;
        for (int r = 1; r <= sd->GetRowCount(frame); ++r) {
            std::string line;
            for (const std::string& f : fields) line += (line.empty() ? "" : "/") + sd->GetFieldValue(f, r);
            out.push_back(line);
        }
        return out;
    }
    // A save in one database transaction, as the controller runs it; answers the record id.
    double Save() { return storeservertest::SaveInTransaction(*session.dbm, *sd); }
    // The walk as the controller's validation step runs it for a context ("s" save, "l" load).
    bool Validate(const std::string& context) {
        v->Parser->RegisterVar("onsave", "c", context);
        v->Loading = context == "l";
        const bool ok = v->FillAndValidate(context == "s");
        v->Parser->RegisterVar("onsave", "c", "f");
        return ok;
    }
    int Traced(const std::string& line) const {
        return static_cast<int>(std::count(trace.begin(), trace.end(), line));
    }
    std::vector<std::string> Batches() {
        return Rows(3, {"sub3_itemcode", "batch", "bqty", "sub3_autofill"});
    }
    std::vector<std::string> Packs() { return Rows(4, {"packitem", "packnote", "packsize"}); }

    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TStructDef> def;
    std::unique_ptr<TStoreData> sd;
    std::unique_ptr<TValidate> v;
};

inline void MakeDeliveryTables(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    storeservertest::MakeTables(db, kind, password, DeliveryForm());
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect("create table batchstock (itemcode varchar(20), batch varchar(20), bqty numeric(10,2))");
    a.ExecuteDirect("insert into batchstock values ('A1', 'b1', 5), ('A1', 'b2', 3), ('B2', 'b9', 1)");
    a.ExecuteDirect(
        "create table packsrc (packitem varchar(20), packnote varchar(20), packsize varchar(20), "
        "remarks varchar(20), ord int)");
}

// Firm-bound fills follow the auto-fill result per parent row: stale auto-filled rows go, missing records
// are written after the parent row's rows, hand-made rows stay, keyCols decides what a match is.
inline void FirmBoundPopupFill(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    VClient c(db, kind, s.password, DeliveryForm());
    c.Put("itemcode", 1, "A1");
    c.Put("itemcode", 2, "B2");
    c.Put("itemcode", 3, "");  // a parent row without its parent field keeps its rows
    const auto batch = [&](int row, const std::string& item, const std::string& b, const std::string& q,
                           const std::string& mark) {
        c.Put("sub3_itemcode", row, item);
        c.Put("batch", row, b);
        c.Put("bqty", row, q);
        c.Put("sub3_autofill", row, mark);
    };
    batch(1, "A1", "old", "1", "T");
    batch(2, "A1", "hand", "2", "");
    batch(3, "A1", "b2", "7", "T");  // matches by keyCols (batch) although the quantity differs
    ASSERT_TRUE(c.v->FillPopup(3, 0)) << c.v->ErrorStr;
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/hand/2/", "A1/b2/7/T", "A1/b1/5/T", "B2/b9/1/T"}));

    // A second fill finds nothing to change.
    ASSERT_TRUE(c.v->FillPopup(3, 0)) << c.v->ErrorStr;
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/hand/2/", "A1/b2/7/T", "A1/b1/5/T", "B2/b9/1/T"}));

    // A record gone from the result takes its row with it; one parent row alone is filled.
    db.admin().ExecuteDirect("delete from batchstock where batch = 'b2'");
    db.admin().ExecuteDirect("insert into batchstock values ('B2', 'b8', 4)");
    ASSERT_TRUE(c.v->FillPopup(3, 1)) << c.v->ErrorStr;
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/hand/2/", "A1/b1/5/T", "B2/b9/1/T"}));
    ASSERT_TRUE(c.v->FillPopup(3, 2)) << c.v->ErrorStr;
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/hand/2/", "A1/b1/5/T", "B2/b9/1/T", "B2/b8/4/T"}));

    // A parent value change reaches the bound fields of its rows; deleting the parent row deletes them.
    c.Put("itemcode", 2, "C3");
    c.v->UpdatePopParentChanges(c.def->GetField("itemcode"), "C3", "B2", 2);
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/hand/2/", "A1/b1/5/T", "C3/b9/1/T", "C3/b8/4/T"}));
    c.v->DeleteDetailRows(2, 1);
    c.sd->DeleteRow(2, 1);
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"C3/b9/1/T", "C3/b8/4/T"}));

    // A pop condition that does not hold removes the parent row's rows; the fill writing every field
    // brings them back once it holds.
    TPopgrid& pg = *c.def->popgrids[0];
    pg.Popcond = "IIF(qty,{T},{F})";
    c.Put("qty", 1, "0");
    ASSERT_TRUE(c.v->FillPopup(3, 0)) << c.v->ErrorStr;
    EXPECT_TRUE(c.Batches().empty());
    c.Put("itemcode", 1, "B2");
    c.Put("qty", 1, "1");
    ASSERT_TRUE(c.v->FillPopupAll(3, 1)) << c.v->ErrorStr;
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"B2/b8/4/T", "B2/b9/1/T"}));

    // An SQL error ends the fill with the message.
    c.def->popgrids[0]->AutoFill->SetText("select batch from nosuchtable");
    EXPECT_FALSE(c.v->FillPopup(3, 0));
    EXPECT_NE(c.v->ErrorStr, "");
}

// The fill without firm binding replaces a parent row's popup rows, hand-made ones included.
inline void PopupAutoFillReplacesRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    VClient c(db, kind, s.password, DeliveryForm());
    TPopgrid& pg = *c.def->popgrids[0];
    pg.FirmBind = false;
    pg.AutoFill->SetText("select batch, bqty from batchstock where itemcode = '{itemcode}' order by batch");
    c.Put("itemcode", 1, "B2");
    c.Put("itemcode", 2, "A1");
    c.Put("sub3_itemcode", 1, "B2");
    c.Put("batch", 1, "hand");
    c.Put("sub3_itemcode", 2, "A1");
    c.Put("batch", 2, "x");
    c.v->RegRow(2, 2);
    ASSERT_TRUE(c.v->IsParentFieldsBound(3, 2));
    ASSERT_TRUE(c.v->PopupAutoFill(&pg, 2));
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"B2/hand//", "A1/b1/5/T", "A1/b2/3/T"}));
    EXPECT_EQ(c.v->ActualRows.CommaText(), "2,3");

    pg.AutoFill->SetText("select itemcode, batch from batchstock");
    c.v->RegRow(2, 2);
    try {
        c.v->PopupAutoFill(&pg, 2);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "itemcode is not found in dc Batches");
    }
    EXPECT_EQ(c.Batches(), (std::vector<std::string>{"B2/hand//"}));
}

inline void FillRun(VClient& c, const std::string& nodes, TFillStruct& fill) {
    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML("<task>" + nodes + "</task>");
    fill.qop = c.provider.get();
    fill.validate = c.v.get();
    fill.StoreData = c.sd.get();
    fill.NewTrans = c.sd->NewTrans;
    fill.ActionNode = doc.DocumentElement();
    fill.Fill();
}

// Fill tasks from SQL: without a key the frame is replaced; with a key rows are matched, rows gone from the
// result are deleted when the condition holds, and a saved transaction's matched rows take only the
// columns the change rules let through.
inline void FillTaskFromSql(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    db.admin().ExecuteDirect(
        "insert into packsrc values ('A', 'n1', 's1', 'from sql', 1), ('b', 'n2', 's2', 'no', 2)");
    const std::string select =
        "<sql>select packitem, packnote, packsize, remarks from packsrc order by ord</sql>";
    {
        VClient c(db, kind, s.password, DeliveryForm());
        c.Put("packitem", 1, "old");
        TFillStruct fill;
        FillRun(c, "<f>" + select + "</f>", fill);
        EXPECT_EQ(c.Packs(), (std::vector<std::string>{"A/n1/s1", "b/n2/s2"}));
        EXPECT_EQ(c.sd->GetFieldValue("remarks", 1), "from sql");  // header columns from the first record
        EXPECT_EQ(fill.DCNames(), "dc4");
    }
    {
        // Key, delete with a condition: rows whose key left the result go when packnote reads T.
        VClient c(db, kind, s.password, DeliveryForm());
        const auto pack = [&](int r, const std::string& item, const std::string& note) {
            c.Put("packitem", r, item);
            c.Put("packnote", r, note);
            c.Put("packsize", r, "");
        };
        pack(1, "x", "T");
        pack(2, " a ", "");
        pack(3, "z", "F");
        TFillStruct fill;
        FillRun(c,
                "<f><sql>select packitem, packsize from packsrc order by ord</sql><key>packitem</key>"
                "<del><action>delrow</action><cond>packnote</cond></del></f>",
                fill);
        EXPECT_EQ(c.Packs(), (std::vector<std::string>{"A//s1", "b//s2", "z/F/"}));
    }
    {
        // A saved transaction: matched rows take only the applied columns; new rows take every column.
        VClient c(db, kind, s.password, DeliveryForm());
        c.sd->NewTrans = false;
        c.sd->LastSavedRecordId = 1;
        c.Put("packitem", 1, "a");
        c.Put("packnote", 1, "keep");
        c.Put("packsize", 1, "keep");
        TFillStruct fill;
        FillRun(c, "<f>" + select + "<key>packitem</key><change><apply>packnote</apply></change></f>", fill);
        EXPECT_EQ(c.Packs(), (std::vector<std::string>{"a/n1/keep", "b/n2/s2"}));
        EXPECT_EQ(c.sd->GetFieldValue("remarks", 1), "");  // the header column is not applied either

        TFillStruct ignoring;
        db.admin().ExecuteDirect("update packsrc set packnote = 'm1', packsize = 'm2'");
        FillRun(c,
                "<f>" + select +
                    "<key>packitem</key><change><apply>*</apply><ignore>packsize</ignore></change></f>",
                ignoring);
        EXPECT_EQ(c.Packs(), (std::vector<std::string>{"A/m1/keep", "b/m1/s2"}));
    }
    {
        // A new transaction's matched rows take every column whatever the change rules say.
        VClient c(db, kind, s.password, DeliveryForm());
        c.Put("packitem", 1, "A");
        c.Put("packnote", 1, "keep");
        TFillStruct fill;
        FillRun(c, "<f>" + select + "<key>packitem</key><change><apply>packnote</apply></change></f>", fill);
        EXPECT_EQ(c.Packs(), (std::vector<std::string>{"A/m1/m2", "b/m1/m2"}));
    }
}

// A new delivery: lines A1, an empty row, B2 marked invalid, C3.
inline void NewDelivery(VClient& c) {
    c.Put("docno", 1, "D1");
    c.Put("itemcode", 1, "A1");
    c.Put("qty", 1, "2");
    c.Put("itemcode", 2, "");
    c.Put("qty", 2, "");
    c.Put("itemcode", 3, "B2");
    c.Put("qty", 3, "1");
    c.Put("validrow2", 3, "F");
    c.Put("itemcode", 4, "C3");
    c.Put("qty", 4, "5");
}

// The walk before a save: empty and invalid rows trimmed, popup rows filled, mandatory fields and
// duplicates checked with their messages, an empty grid refused.
inline void WalkBeforeSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    {
        VClient c(db, kind, s.password, DeliveryForm());
        NewDelivery(c);
        ASSERT_TRUE(c.Validate("s")) << c.v->ErrorStr;
        EXPECT_EQ(c.Rows(2, {"itemcode", "qty"}), (std::vector<std::string>{"A1/2.00", "C3/5.00"}));
        EXPECT_EQ(c.Batches(), (std::vector<std::string>{"A1/b1/5.00/T", "A1/b2/3.00/T"}));
        EXPECT_FALSE(c.v->Loading);
        c.Save();  // D1 is stored
    }
    {
        VClient c(db, kind, s.password, DeliveryForm());  // a mandatory grid field names its row
        NewDelivery(c);
        c.Put("docno", 1, "D2");
        c.Put("qty", 2, "4");
        EXPECT_FALSE(c.Validate("s"));
        EXPECT_NE(c.v->ErrorStr.find(" Row 2 "), std::string::npos) << c.v->ErrorStr;
        EXPECT_TRUE(platform::EndsStr(" cannot be left empty.", c.v->ErrorStr)) << c.v->ErrorStr;
        EXPECT_EQ(c.v->ErrorStr.rfind(c.def->GetField("itemcode")->Caption, 0), 0u) << c.v->ErrorStr;
        EXPECT_EQ(c.v->error_fieldname, "itemcode");
        EXPECT_EQ(c.v->error_row, "2");
    }
    {
        VClient c(db, kind, s.password, DeliveryForm());  // the same item twice in the grid
        NewDelivery(c);
        c.Put("docno", 1, "D3");
        c.Put("itemcode", 4, "A1");
        EXPECT_FALSE(c.Validate("s"));
        EXPECT_EQ(c.v->error_fieldname, "itemcode");
        EXPECT_NE(c.v->ErrorStr, "");
    }
    {
        VClient c(db, kind, s.password, DeliveryForm());  // a number the table already holds
        NewDelivery(c);
        EXPECT_FALSE(c.Validate("s"));
        EXPECT_EQ(c.v->error_fieldname, "docno");
        EXPECT_NE(c.v->ErrorStr, "");
    }
    {
        VClient c(db, kind, s.password, DeliveryForm());  // ... but not its own record's
        c.sd->LoadTrans(std::stod(storeservertest::One(db.admin(), "select sdelid from sdel")));
        c.sd->NewTrans = false;
        EXPECT_TRUE(c.Validate("s")) << c.v->ErrorStr;
    }
    {
        VClient c(db, kind, s.password, DeliveryForm());  // a grid left without rows
        c.Put("docno", 1, "D4");
        c.Put("itemcode", 1, "");
        try {
            c.Validate("s");
            ADD_FAILURE() << "no failure";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), "Lines grid in Delivery should have atleast one row.");
        }
    }
}

// A web save walks only the rows the client changed, rows not stored yet and rows changed on the server;
// a service load recomputes only the fields that are not saved.
inline void WebSaveAndServiceLoad(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    double id = 0;
    {
        VClient c(db, kind, s.password, DeliveryForm());
        c.Put("docno", 1, "W1");
        for (int r = 1; r <= 4; ++r) {
            c.Put("itemcode", r, "I" + std::to_string(r));
            c.Put("qty", r, std::to_string(r));
        }
        ASSERT_TRUE(c.Validate("s")) << c.v->ErrorStr;
        id = c.Save();
    }
    VClient c(db, kind, s.password, DeliveryForm());
    c.sd->LoadTrans(id);
    c.sd->NewTrans = false;
    c.v->OnWebSave = true;
    c.v->chgrowdcs.Add("dc2");
    c.v->chgrownos.Add("'3'");
    c.Put("qty", 2, "9");        // changed on the server, not listed by the client
    c.Put("itemcode", 5, "I5");  // a row not stored yet
    c.Put("qty", 5, "1");
    ASSERT_TRUE(c.Validate("s")) << c.v->ErrorStr;
    for (const auto& [row, walked] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 1}})
        EXPECT_EQ(c.Traced(">>Frame No 2, Row " + std::to_string(row)), walked) << row;

    // A service load: no field is entered or exited, the no-save field is recomputed.
    VClient l(db, kind, s.password, DeliveryForm());
    l.sd->LoadTrans(id);
    ASSERT_TRUE(l.Validate("l")) << l.v->ErrorStr;
    EXPECT_EQ(l.Traced("Refreshing nonsave fields during loading"), 1);
    EXPECT_EQ(l.Traced(">>Frame No 2, Row 1"), 0);
    EXPECT_EQ(l.sd->GetFieldValue("validrow2", 3), "T");
}

// Through the walk: a listed source-key drop-down value in other letter case takes the listed record's id;
// a pick-list value in other letter case passes, one that is not listed fails with the field's caption.
inline void WalkChecksSelections(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeDeliveryTables(db, kind, s.password);
    for (const auto& [carrier, error] : std::vector<std::pair<std::string, std::string>>{
             {"ACME", ""}, {"Nobody", "Invalid selection \"Nobody\" in "}}) {
        VClient c(db, kind, s.password, DeliveryForm());
        pFld picked = c.def->GetField("carrier");
        if (!picked->pickfields || picked->pickfields->Count() == 0) {
            picked->pickfields = std::make_unique<platform::TStringList>();
            picked->pickfields->Add("custname");
        }
        c.Put("docno", 1, "S" + carrier);
        c.Put("customer", 1, "aCME");
        c.Put("carrier", 1, carrier);
        c.Put("itemcode", 1, "A1");
        const bool ok = c.Validate("s");
        EXPECT_EQ(c.sd->GetFieldRec("customer", 1)->IdValue, 55);  // the listed record's id
        if (error.empty()) {
            EXPECT_TRUE(ok) << c.v->ErrorStr;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(c.v->ErrorStr, error + c.v->GetFieldCaption(picked, 1));
            EXPECT_EQ(c.v->error_fieldname, "carrier");
        }
    }
}

}  // namespace formruntimetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FORMRUNTIME_SERVER_CASES(Suite, server, kind)                                                 \
    QO_SERVER_CASES(Suite, server, kind, formruntimetest, FirmBoundPopupFill, PopupAutoFillReplacesRows, \
                    FillTaskFromSql, WalkBeforeSave, WebSaveAndServiceLoad, WalkChecksSelections)
