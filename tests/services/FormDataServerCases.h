#pragma once
// Cases of the form data object on a real server, written once and run on each kind: the invoice form's
// tables and stored definition made as an import makes them, a session of user alice, and a form data
// object bound to the stored form as a service call binds it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/DbCallServerCases.h"

namespace formdataservertest {

using storeservertest::One;

// A call's session and a form data object on it.
struct FormCall {
    FormCall(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : session(db, kind, password), provider(std::make_unique<TQoProvider>(session.dbm.get())) {
        storeservertest::TestApp(session, "alice", &trace).IsService = true;
        obj = std::make_unique<TKMVDataObj>();
        obj->dbm = session.dbm.get();
        obj->QoProvider = provider.get();
        obj->connection = session.dbm->Connection;
    }
    TGeneralFunctions& gf() { return *obj->dbm->gf; }
    TStoreData& sd() { return *obj->DbCall->StoreData; }
    void Request(const std::string& xml) { obj->XMLDoc = platform::TXMLDocument::FromXML(xml); }
    bool Traced(const std::string& line) const {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    }
    std::vector<std::string> trace;
    dbmtest::Session session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TKMVDataObj> obj;
};

// The invoice form's tables and stored definition (every field optional, numbered from the sequence).
inline void MakeInvoice(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    storeservertest::MakeTables(db, kind, password, dbcallservertest::InvoiceForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
}

// Stored values of one field, row by row: value, id, old id, record id.
inline std::vector<std::string> Stored(TStoreData& sd, const std::string& field) {
    std::vector<std::string> out;
    for (const auto& r : sd.FieldList)
        if (platform::SameText(r->FieldName, field))
            out.push_back(std::to_string(r->RowNo) + ":" + r->Value + "|" + r->OldValue + "|" +
                          platform::FloatToStr(r->IdValue) + "|" + platform::FloatToStr(r->OldIdValue) + "|" +
                          platform::FloatToStr(r->RecordId));
    return out;
}

inline void SubmissionReachesTheStore(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeInvoice(db, kind, s.password);
    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sinv", "", nullptr);
    EXPECT_TRUE(c.Traced("Structure xml not received from client"));
    c.Request(
        "<root frameno=\"2\" activerow=\"2\"><globalvars><finyrst dt=\"d\">01/04/2024</finyrst>"
        "<recordid>999</recordid></globalvars><data>"
        "<qop_recid1>1,234</qop_recid1><docno>INV/1</docno><amount ov=\"10\">12.5</amount>"
        "<customer id=\"55\" oldid=\"0\" multiselect=\"true\">Acme</customer>"
        "<rate ov=\"a&lt;br&gt;&lt;br&gt;b&lt;br&gt;c\">3</rate>"
        "<qop_recid2>201</qop_recid2><item rowno=\"1\">pen&lt;br&gt;blue</item><qty rowno=\"1\">1</qty>"
        "<qop_recid2>202</qop_recid2><item rowno=\"2\" ov=\"old\">ink</item><qty rowno=\"2\">2</qty>"
        "<qop_recid2>203</qop_recid2><item rowno=\"3\">pad</item><qty rowno=\"3\" id=\"7\" "
        "oldid=\"6\">3</qty>"
        "<recordid>777</recordid><QopImagePath>/etc</QopImagePath><mynote t=\"c\">hello</mynote>"
        "</data></root>");
    c.obj->SubmitClientValuesToSD();
    TStoreData& sd = c.sd();
    EXPECT_EQ(Stored(sd, "docno"), (std::vector<std::string>{"1:INV/1|INV/1|0|0|1234"}));
    EXPECT_EQ(Stored(sd, "amount"), (std::vector<std::string>{"1:12.5|10|0|0|1234"}));
    EXPECT_EQ(Stored(sd, "customer"), (std::vector<std::string>{"1:Acme|Acme|55|55|1234"}));
    EXPECT_EQ(Stored(sd, "item"), (std::vector<std::string>{"1:pen\r\nblue|pen\r\nblue|0|0|201",
                                                            "2:ink|old|0|0|202", "3:pad|pad|0|0|203"}));
    EXPECT_EQ(Stored(sd, "qty"),
              (std::vector<std::string>{"1:1|1|0|0|201", "2:2|2|0|0|202", "3:3|3|7|6|203"}));
    // An old value of an existing record: "<br><br>" a line break, "<br>" a carriage return.
    ASSERT_EQ(Stored(sd, "rate").size(), 1u);
    EXPECT_EQ(sd.GetFieldRec("rate", 1)->OldValue, "a\r\nb\rc");
    TFld& customer = *c.obj->DbCall->Struct->GetField("customer");
    EXPECT_TRUE(customer.cl_multiselect);
    EXPECT_EQ(customer.Separator, ",");
    EXPECT_EQ(sd.RecordIdList.Text(),
              "1  1    1234           sinv\r\n2  1    201            sinvdet\r\n"
              "2  2    202            sinvdet\r\n2  3    203            sinvdet\r\n");
    EXPECT_EQ(sd.LastSavedRecordId, 1234);
    TEVAL& p = *c.obj->DbCall->Parser;
    EXPECT_EQ(p.GetVarValue("recordid"), "1234");
    EXPECT_EQ(p.GetVarValue("item"), "ink");  // the active row only
    EXPECT_EQ(p.GetVarValue("mynote"), "hello");
    EXPECT_NE(p.GetVarValue("QopImagePath"), "/etc");
    EXPECT_TRUE(c.Traced("Ignored client variable recordid"));
    EXPECT_TRUE(c.Traced("Ignored client variable QopImagePath"));
    EXPECT_TRUE(c.Traced("Register Global Var : finyrst=01/04/2024"));
    EXPECT_TRUE(sd.ClientNotify);
    EXPECT_FALSE(sd.webdata);
    EXPECT_TRUE(c.obj->DbCall->Struct->frames[1]->HasDataRows);

    // A client variable named recordid alone changes nothing.
    FormCall d(db, kind, s.password);
    d.obj->CreateAndSetDbCall("sinv", "", nullptr);
    d.Request("<root><data><recordid>42</recordid><docno>X</docno></data></root>");
    d.obj->SubmitClientValuesToSD();
    EXPECT_EQ(d.obj->DbCall->Parser->GetVarValue("recordid"), "0");
    EXPECT_EQ(d.sd().LastSavedRecordId, 0);
    EXPECT_EQ(d.sd().RecordIdList.Count(), 0);
}

// Statements that create a function which writes a row into the probe table.
inline std::vector<std::string> ProbeFunction(const std::string& kind) {
    if (kind == "postgre")
        return {"create table qoprobe (x numeric(5))",
                "create function qoprobefn() returns numeric as $$ insert into qoprobe values (1); select "
                "1::numeric "
                "$$ language sql"};
    return {"create table qoprobe (x numeric(5))",
            "create function qoprobefn() returns int modifies sql data begin insert into qoprobe values (1); "
            "return 1; end"};
}

inline void ClientStructureNeverBinds(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeInvoice(db, kind, s.password);
    for (const std::string& sql : ProbeFunction(kind)) db.admin().ExecuteDirect(sql);
    // The client's copy of the form runs the probe from a field's query and a fill grid's query.
    std::string hostile = platform::StringReplace(
        dbcallservertest::InvoiceForm(), "select custname from customer", "select qoprobefn() as custname");
    hostile = platform::StringReplace(
        hostile, "</root>",
        "<fg1 cat=\"fillgrid\"><a1>fg1</a1><a2>select qoprobefn() as item</a2><a3>2</a3></fg1></root>");
    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sinv", hostile, nullptr);
    TFld& customer = *c.obj->DbCall->Struct->GetField("customer");
    EXPECT_EQ(platform::Trim(customer.SQL->Text()), "select custname from customer");
    EXPECT_TRUE(c.obj->DbCall->Struct->fgs.empty());
    c.Request("<root><data><customer>Acme</customer><item rowno=\"1\">pen</item></data></root>");
    c.obj->SubmitClientValuesToSD();
    c.obj->CreateActionObj("sinv", "tstructs");
    c.obj->DbCall->Validate->PrepareField(&customer, 1);
    EXPECT_EQ(One(db.admin(), "select count(*) from qoprobe"), "0");

    // The quick-path lists must name fields of the stored form.
    const std::string header = "<sinv cat=\"tstruct\">";
    for (const auto& [attrs, bad] : std::vector<std::pair<std::string, std::string>>{
             {"wsflds=\"false~docno,bogus~~\"", "bogus"},
             {"wsflds=\"false~docno~dc2`fg1~dc2`item,dc2`nosuch\"", "nosuch"},
             {"wsflds=\"false~~~\" nonsaveflds=\"oldqty,ghost\"", "ghost"}}) {
        FormCall q(db, kind, s.password);
        const std::string sxml = platform::StringReplace(dbcallservertest::InvoiceForm(), header,
                                                         "<sinv cat=\"tstruct\" " + attrs + ">");
        try {
            q.obj->CreateAndSetDbCall("sinv", sxml, nullptr);
            ADD_FAILURE() << attrs;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Field " + bad + " is not in form sinv");
        }
    }
    FormCall ok(db, kind, s.password);
    const platform::TXMLDocument good = platform::TXMLDocument::FromXML(platform::StringReplace(
        dbcallservertest::InvoiceForm(), header,
        "<sinv cat=\"tstruct\" wsflds=\"true~docno,amount~dc2`fg1~dc2`item\" nonsaveflds=\"oldqty\">"));
    EXPECT_NO_THROW(ok.obj->CreateAndSetDbCall("sinv", "not xml", &good));  // the document wins
}

inline void FormWithoutStoredDefinition(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeInvoice(db, kind, s.password);
    FormCall c(db, kind, s.password);
    EXPECT_THROW(c.obj->CreateAndSetDbCall("nosuch", "", nullptr), std::exception);
    FormCall api(db, kind, s.password);
    try {
        api.obj->CreateAndSetDbCallForAPI("nosuch", "", nullptr);
        ADD_FAILURE() << "bound";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "TStructure [nosuch] not available...");
    }
}

// A saved invoice of amount `amount`; answers its record id.
inline double SavedInvoice(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                           const std::string& amount, int rows = 1) {
    dbcallservertest::Caller saver(db, kind, password);
    saver.Fill(rows);
    saver.call->StoreData->SubmitValue("amount", 1, amount, "", 0, 0, 0);
    EXPECT_EQ(saver.Save(), "");
    return saver.call->LastSavedId;
}

inline void AccessFromStoredAndSubmittedValues(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeInvoice(db, kind, s.password);
    db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('clerk', 'sinv', 't', "
        "'<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">500</c></tc></root>', 1)");
    const double big = SavedInvoice(db, kind, s.password, "800");
    const double small = SavedInvoice(db, kind, s.password, "100");
    struct Case {
        double record;  // 0: a new record
        std::string submitted, before, after;
    };
    // Before the record is loaded a field-based control never holds; the stricter letter counts.
    const std::vector<Case> cases = {
        {big, "100", "v", "v"}, {small, "800", "d", "v"}, {small, "100", "d", "d"}, {0, "800", "d", "v"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.record) + " " + k.submitted);
        FormCall c(db, kind, s.password);
        c.gf().userroles = "clerk";
        c.obj->CreateAndSetDbCall("sinv", "", nullptr);
        EXPECT_EQ(c.obj->CheckForAccess("sinv"), "d");
        c.obj->TransAccess.clear();
        if (k.record > 0) c.obj->DbCall->LoadData(k.record);
        EXPECT_EQ(c.obj->CheckForAccess("sinv"), k.before);
        c.Request("<root><data><amount>" + k.submitted + "</amount></data></root>");
        c.obj->SubmitClientValuesToSD();
        EXPECT_EQ(c.obj->CheckForAccess("sinv"), k.after);
    }
    // Through the call's session object, which builds the quoted role list the provider reads.
    {
        FormCall w(db, kind, s.password);
        TKMVCommonObj common;
        common.dbm = std::move(w.session.dbm);  // the call's session, as the frame hands it over
        w.obj->KMVCommonObj = &common;
        w.gf().userroles = "sales,clerk";
        w.gf().inuserroles = "'stale'";
        w.obj->CreateAndSetDbCall("sinv", "", nullptr);
        EXPECT_EQ(w.obj->CheckForAccess("sinv"), "d");
        EXPECT_EQ(w.gf().inuserroles, "'sales','clerk'");
        w.session.dbm = std::move(common.dbm);
    }
    // The SQL form of the controls that deny access: qualified columns, references to fields resolved to
    // their columns and to variables as literals of the field's type.
    {
        FormCall f(db, kind, s.password);
        f.obj->CreateAndSetDbCall("sinv", "", nullptr);
        const platform::TXMLDocument controls = platform::TXMLDocument::FromXML(
            "<root><r1><props><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"n\">500</c>"
            "<c f=\"customer\" d=\"c\" op=\"in\" a=\"n\">A,O'B</c>"
            "<c f=\"rate\" d=\"n\" op=\"btw\" a=\"n\">:amount,:topup</c>"
            "<c f=\"docno\" d=\"c\" op=\"eq\" a=\"v\">X</c></tc></props></r1></root>");
        EXPECT_EQ(f.obj->GetTransControlString("s", "sinv", &controls),
                  "not(sinv.amount > 500) and not(customer.customer in ('A','O''B')) and "
                  "not(sinv.rate between sinv.amount and '')");
    }
    // A user without a granting role is refused.
    FormCall none(db, kind, s.password);
    none.gf().userroles = "guest";
    none.obj->CreateAndSetDbCall("sinv", "", nullptr);
    EXPECT_THROW(none.obj->CheckForAccess("sinv"), platform::Exception);
}

inline void WorkflowBarWithTwoLevels(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeInvoice(db, kind, s.password);
    db::IDbConnection& a = db.admin();
    a.ExecuteDirect(
        "create table sinvworkflow (recordid numeric(16), comments varchar(250), updusername "
        "varchar(50), app_datetime varchar(25), app_level numeric(3), app_desc numeric(1))");
    // The history table keeps its stamps as the kind's workflow writes them.
    const bool pg = kind == "postgre";
    const std::string t1 = pg ? "05-03-2024 10:00:00" : "2024-03-05 10:00:00";
    const std::string t2 = pg ? "06-03-2024 09:30:00" : "2024-03-06 09:30:00";
    a.ExecuteDirect("insert into sinvworkflow values (7, 'fine', 'ann', '" + t1 + "', 1, 1)");
    a.ExecuteDirect("insert into sinvworkflow values (7, 'autoforwarded at noon', 'ann', '" + t2 +
                    "', 1, 2)");
    a.ExecuteDirect("insert into sinvworkflow values (8, 'other record', 'zed', '" + t1 + "', 1, 1)");
    a.ExecuteDirect(
        "insert into qotasks (fromwhom, towhom, sname, recordid, status, upddatetime, app_level) "
        "values ('ann', 'bob', 'sinv', 7, 1, '" +
        t2 + "', 1)");
    FormCall c(db, kind, s.password);
    c.obj->CreateAndSetDbCall("sinv", "", nullptr);
    c.obj->CreateActionObj("sinv", "tstructs");
    c.obj->jsonstr = "{\"data\":[]}";
    const platform::TXMLDocument bar =
        platform::TXMLDocument::FromXML("<approval btn=\"a~r~\" status=\"Level 2\" lno=\"2\"/>");
    c.obj->DbCall->ApprovalNode = bar.DocumentElement();
    TWorkflowRuntime& wf = *c.obj->DbCall->WorkFlow;
    wf.Ftransid = "sinv";
    wf.Wrecordid = "7";
    wf.wfXML = platform::TXMLDocument::FromXML("<root maxlevel=\"2\"/>");
    c.obj->CreateWorkflowNode();
    const std::string& got = c.obj->jsonstr;
    const std::string head =
        "{\"data\":[]}*$*{\"wfnode\":[{\"btn\":\"a~r~\"},{\"status\":\"Level 2\"},"
        "{\"appstatus\":\"\"},{\"lno\":\"2\"},{\"elno\":\"\"},{\"allowedit\":\"\"},"
        "{\"allowcancel\":\"\"},{\"readonlyform\":\"\"},{\"dlgusr\":\"\"},{\"maxlevel\":\"2\"}, "
        "{\"levels\":[";
    ASSERT_EQ(got.substr(0, head.size()), head) << got;
    // Level 1: ann's latest action (the automatic forward); level 2: bob's pending task. Record 8's row and
    // ann's earlier action on level 1 stay out.
    EXPECT_EQ(
        got.substr(head.size()),
        "{\"lno\" : \"1\", \"un\" : \"system\", \"st\" : \"Autoforwarded\", \"dt\" : \"06/03/2024 "
        "09:30:00\"},"
        "{\"lno\" : \"2\", \"un\" : \"bob\", \"st\" : \"Pending\", \"dt\" : \"06/03/2024 09:30:00\"}]}]}");
}

}  // namespace formdataservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_FORM_DATA_SERVER_CASES(Suite, server, kind)                                  \
    QO_SERVER_CASES(Suite, server, kind, formdataservertest, SubmissionReachesTheStore, \
                    ClientStructureNeverBinds, FormWithoutStoredDefinition,             \
                    AccessFromStoredAndSubmittedValues, WorkflowBarWithTwoLevels)
