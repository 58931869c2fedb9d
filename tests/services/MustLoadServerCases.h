#pragma once
// Must-load fields, DC refresh and load-and-save of the form data object on a real server, written once
// and run on each kind: the invoice form with its must-load lists, one stored invoice of two lines, and a
// form data object bound to the stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Strings.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/ServerCase.h"
#include "transactions/uDbCall.h"

namespace mustloadservertest {

using formdataservertest::FormCall;
using storeservertest::One;

// The invoice form with a remark field and the must-load lists (qop_mustloadfields: docdate, remark; with
// dependants: qty, whose dependants are the field price and DC 1, remark again, and a name of no field).
inline std::string InvoiceWithMustLoad() {
    std::string form = dbcallservertest::InvoiceForm();
    const auto field = [](const std::string& name, const std::string& exp) {
        return "<" + name + " cat=\"field\" dcno=\"1\"><a1>" + name + "</a1><a2>" + name +
               "</a2><a3>Character</a3><a4>40</a4><a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15>"
               "<a12>False</a12><a13>" +
               exp + "</a13></" + name + ">";
    };
    const std::string dc2 = "<dc2 cat=\"dc\">";
    form.insert(form.find(dc2),
                "<remark cat=\"field\" dcno=\"1\"><a1>remark</a1><a2>Remark</a2><a3>Character</a3><a4>40</a4>"
                "<a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15><a12>True</a12></remark>" +
                    field("qop_mustloadfields", "docdate,remark") +
                    field("qop_mustloadfieldswithdep", "qty,remark,nosuchfield"));
    const std::string qty = "<qty cat=\"field\" dcno=\"2\">";
    const size_t at = form.find("</qty>", form.find(qty));
    form.insert(at, "<a58>eprice,ddc1</a58>");
    return form;
}

// Saves one invoice of two lines (with a remark of three lines when the form has one); its record id.
inline std::string SaveInvoice(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                               const std::string& form) {
    dbcallservertest::Caller b(db, kind, password, form);
    b.Fill(2);
    if (b.call->Struct->GetField("remark")) b.call->SubmitValue("remark", "a\r\nb\r\nc\"d", "", 0, 0, 0);
    b.Save();
    EXPECT_EQ(b.call->ErrorStr, "");
    return platform::FloatToStr(b.call->LastSavedId);
}

inline void MustLoadListAndRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = InvoiceWithMustLoad();
    storeservertest::MakeTables(db, kind, s.password, form);
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    const std::string id = SaveInvoice(db, kind, s.password, form);
    db.admin().ExecuteDirect(
        "insert into qorelations (mstruct, mfield, rtype) values ('SINV', 'amount', 'md'), ('sinv', "
        "'remark', "
        "'md'), ('sinv', 'rate', 'gm'), ('other', 'docno', 'md')");

    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sinv", "", nullptr);
    TStructDef& def = *c.obj->DbCall->Struct;
    TFld& qty = *def.GetField("qty");
    ASSERT_TRUE(qty.Dependents);
    const std::string list = c.obj->GetMustLoadFields();
    // Each name once, the dependants of qty but not its DC, the master fields of the form's relations.
    EXPECT_EQ(list, "docdate,remark,qty,price,nosuchfield,amount,");

    c.obj->GetMustLoadFieldValues(list, id);
    EXPECT_EQ(def.frames[0]->jsonstr,
              "{\"n\":\"DC1\",\"v\":\"1\",\"t\":\"dc\"},{\"n\":\"qop_recid1\",\"v\":\"" + id +
                  "\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"docdate\",\"v\":\"05/03/"
                  "2024\",\"r\":\"1\"},{\"n\":\"remark\",\"v\":\"a<br><br>b<br><br>c^^dqd\",\"r\":\"1\"},"
                  "{\"n\":\"amount\",\"v\":\"" +
                  One(db.admin(), "select amount from sinv") + "\",\"r\":\"1\"},");
    const std::vector<std::string> lines =
        storeservertest::Column(db.admin(), "select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(def.frames[1]->jsonstr,
              "{\"n\":\"DC2\",\"v\":\"2\",\"t\":\"dc\"},{\"n\":\"qop_recid2\",\"v\":\"" + lines[0] +
                  "\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qty\",\"v\":\"" +
                  One(db.admin(), "select qty from sinvdet where sinvdetrow = 1") +
                  "\",\"r\":\"1\"},{\"n\":\"price\",\"v\":\"" +
                  One(db.admin(), "select price from sinvdet where sinvdetrow = 1") +
                  "\",\"r\":\"1\"},{\"n\":\"qop_recid2\",\"v\":\"" + lines[1] +
                  "\",\"r\":\"2\",\"t\":\"s\"},{\"n\":\"qty\",\"v\":\"" +
                  One(db.admin(), "select qty from sinvdet where sinvdetrow = 2") +
                  "\",\"r\":\"2\"},{\"n\":\"price\",\"v\":\"" +
                  One(db.admin(), "select price from sinvdet where sinvdetrow = 2") + "\",\"r\":\"2\"},");

    // DC 1 without must-load fields: its record-id node alone; DC 2 still read for its record ids.
    FormCall d(db, kind, s.password);
    d.obj->CreateAndSetDbCall("sinv", "", nullptr);
    TStructDef& def2 = *d.obj->DbCall->Struct;
    d.obj->GetMustLoadFieldValues("", id);
    EXPECT_EQ(def2.frames[0]->jsonstr,
              "{\"n\":\"qop_recid1\",\"v\":\"" + id + "\",\"r\":\"0\",\"t\":\"s\"},");
    EXPECT_EQ(def2.frames[1]->jsonstr,
              "{\"n\":\"DC2\",\"v\":\"2\",\"t\":\"dc\"},{\"n\":\"qop_recid2\",\"v\":\"" + lines[0] +
                  "\",\"r\":\"1\",\"t\":\"s\"},{\"n\":\"qop_recid2\",\"v\":\"" + lines[1] +
                  "\",\"r\":\"2\",\"t\":\"s\"},");
    // A record id that is not a number never reaches a statement.
    EXPECT_THROW(d.obj->GetMustLoadFieldValues("docdate,", "1 or 1=1"), std::exception);
}

inline void RefreshAndHasDataRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    formdataservertest::MakeInvoice(db, kind, s.password);
    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sinv", "", nullptr);
    c.Request(
        "<root><data><docno>INV/9</docno><amount>12.5</amount><qop_recid2>0</qop_recid2><item "
        "rowno=\"1\">pen</item>"
        "<qty rowno=\"1\">2</qty><qop_recid2>0</qop_recid2><item rowno=\"2\">ink</item><qty "
        "rowno=\"2\">3</qty></data></root>");
    c.obj->SubmitClientValuesToSD();
    TStructDef& def = *c.obj->DbCall->Struct;
    c.trace.clear();
    c.obj->RefreshDC(2);
    EXPECT_TRUE(c.Traced("Load DC To JSON 2"));
    const std::string& dc2 = def.frames[1]->jsonstr;
    EXPECT_NE(dc2.find("\"n\":\"item\",\"v\":\"pen\""), std::string::npos) << dc2;
    EXPECT_NE(dc2.find("\"n\":\"item\",\"v\":\"ink\""), std::string::npos) << dc2;
    EXPECT_NE(dc2.find("\"n\":\"qty\",\"v\":\"3\""), std::string::npos) << dc2;
    EXPECT_EQ(def.frames[0]->jsonstr.find("pen"), std::string::npos);

    // The flag switches once, in the DC node only, for a validrow of "t" or "T".
    TFrm& fm = *def.frames[1];
    for (const char* mark : {"F", "t"}) {
        SCOPED_TRACE(mark);
        fm.HasDataRows = false;
        fm.jsonstr =
            "{\"n\":\"DC2\",\"c\":\"no "
            "rows\",\"v\":\"2\",\"t\":\"dc\",\"hasdatarows\":\"no\"},{\"n\":\"x\",\"v\":"
            "\"\\\"hasdatarows\\\":\\\"no\\\"\"},";
        c.sd().SubmitValue(def.GetField("item"), "validrow2", 1, mark, "", 0, 0, 0);
        c.obj->ChangeHasDataRowStatus(&fm);
        const bool yes = std::string(mark) == "t";
        EXPECT_EQ(fm.HasDataRows, yes);
        EXPECT_EQ(
            fm.jsonstr,
            std::string("{\"n\":\"DC2\",\"c\":\"no rows\",\"v\":\"2\",\"t\":\"dc\",\"hasdatarows\":\"") +
                (yes ? "yes" : "no") + "\"},{\"n\":\"x\",\"v\":\"\\\"hasdatarows\\\":\\\"no\\\"\"},");
    }
}

// Load-and-save inside an outer save: a later failing step rolls back the outer record and the resave;
// alone it commits its own transaction; a record that fails validation raises the message.
inline void LoadAndSaveJoinsTheOuterSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    formdataservertest::MakeInvoice(db, kind, s.password);
    const std::string id = SaveInvoice(db, kind, s.password, dbcallservertest::InvoiceForm());
    db.admin().ExecuteDirect("update sinv set username = 'bob', amount = 99");
    ASSERT_EQ(One(db.admin(), "select count(*) from sinv where sinvid = " + id), "1");
    const auto stamp = [&] { return One(db.admin(), "select username from sinv where sinvid = " + id); };
    ASSERT_EQ(stamp(), "bob");

    {
        dbcallservertest::Caller outer(db, kind, s.password);
        FormCall c(db, kind, s.password);
        // The outer save and the resave share the session.
        c.obj->dbm = outer.session.dbm.get();
        c.obj->QoProvider = outer.provider.get();
        TDBManager& dbm = *outer.session.dbm;
        outer.Fill(1);
        dbm.StartTransaction("app1");
        try {
            EXPECT_EQ(outer.call->SaveData(), "");
            EXPECT_NO_THROW(c.obj->LoadAndSave("sinv", id));
            EXPECT_TRUE(dbm.InTransaction());
            throw std::runtime_error("a later step of the save failed");
        } catch (const std::runtime_error&) {
            dbm.RollBack("app1");
        }
        EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "1");
        EXPECT_EQ(stamp(), "bob");
    }
    {
        dbcallservertest::Caller alone(db, kind, s.password);
        FormCall c(db, kind, s.password);
        c.obj->dbm = alone.session.dbm.get();
        c.obj->QoProvider = alone.provider.get();
        c.obj->LoadAndSave("sinv", id);
        EXPECT_FALSE(alone.session.dbm->InTransaction());
        EXPECT_EQ(stamp(), "alice");
        EXPECT_EQ(platform::StrToFloat(One(db.admin(), "select amount from sinv where sinvid = " + id)), 99);
    }
}

// A stored record that no longer passes validation: the message is raised out of the handler, traced and
// left in ErrorInActionExecution; nothing is written.
inline void LoadAndSaveRaisesValidation(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const std::string form = dbcallservertest::AmountRequired();
    storeservertest::MakeTables(db, kind, s.password, form);
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    const std::string id = SaveInvoice(db, kind, s.password, form);
    db.admin().ExecuteDirect("update sinv set amount = NULL, username = 'bob'");
    FormCall c(db, kind, s.password);
    std::string raised;
    try {
        c.obj->LoadAndSave("sinv", id);
    } catch (const std::exception& e) {
        raised = e.what();
    }
    EXPECT_FALSE(raised.empty());
    EXPECT_EQ(c.gf().ErrorInActionExecution, raised);
    EXPECT_TRUE(c.Traced("LoadAndSave Validate error msg : " + raised));
    EXPECT_FALSE(c.obj->dbm->InTransaction());
    EXPECT_EQ(One(db.admin(), "select username from sinv where sinvid = " + id), "bob");
}

}  // namespace mustloadservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_MUST_LOAD_SERVER_CASES(Suite, server, kind)                                                   \
    QO_SERVER_CASES(Suite, server, kind, mustloadservertest, MustLoadListAndRows, RefreshAndHasDataRows, \
                    LoadAndSaveJoinsTheOuterSave, LoadAndSaveRaisesValidation)
