#pragma once
// Cases of the task-action object on a real server, written once and run on each kind: the save of a
// task's form through the form data object (values, refused validation, access letters), the record and
// task look-ups over one process fixture, the event rows of one action with their one stamp and the task
// parameters, and the notifications pushed to the fake push-to-queue service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "services/uQoPEGActions.h"
#include "tests/foundation/TempFolder.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/PegServerCases.h"
#include "transactions/uDbCall.h"
#include "transactions/uPublishToRMQ.h"
#include "transactions/uStoreData.h"

namespace qopegactionstest {

using formdataservertest::FormCall;
using pegtest::ProcessFixture;
using pegtest::Put;
using pegtest::Rows;
using platform::ParseJSON;
using platform::TJSONValue;

inline const std::string kStamp = "20240305090000250";

// A task-action object over a form call's session, with a pinned clock.
struct Action {
    Action(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : call(db, kind, password), detailIds(Rows(db, "select sinvdetid from sinvdet")) {
        TGeneralFunctions& g = call.gf();
        g.Clock = [] { return platform::EncodeDateTime(2024, 3, 5, 9, 0, 0, 250); };
        g.Qop_logstr = "LOG";
        g.userroles = "default";
        g.DoDebug->Qop_logfname = call.session.dir / "error.log";
        a = std::make_unique<TQoPEGActions>();
        a->QoProvider = call.provider.get();
        a->dbm = call.session.dbm.get();
        a->Object_KMVDataObj = call.obj.get();
        a->Init();
        a->qoUserName = "alice";
    }
    // The approve request of `task` on record INV/00001 of process P, with its user data.
    void Request(const std::string& taskId, const std::string& taskName, const std::string& userdata) {
        a->JsonObject = ParseJSON(R"({"qoapprove":{"transid":"sinv","keyfield":"docno","keyvalue":"INV/00001",
            "processname":"P","taskname":")" +
                                  taskName + R"(","taskid":")" + taskId +
                                  R"(","status":"approved","statusreason":"ok","statustext":"fine",
            "username":"alice","password":"Sekr1t!pw","seed":"s33d","userdata":)" +
                                  userdata + "}}");
        a->servicename = "QoApprove";
    }
    // The save of the request's user data, as the approve action makes it.
    std::string Save() {
        if (!a->Sdef) a->Sdef = std::make_unique<TStructDef>(*call.provider, "sinv", "", "");
        TJSONValue user = a->JsonObject["qoapprove"]["userdata"];
        a->bHasTstructData = a->HasTstructData(user, "sinv");
        TJSONValue columns = TJSONValue::object();
        for (auto& [k, v] : user.items()) columns[k] = v;
        // The grid's stored row goes with the values, as a client sends it.
        TJSONValue grid = TJSONValue::array();
        for (size_t i = 0; i < detailIds.size(); ++i)
            grid.push_back({{"rowno", platform::Format("%3.3d", {static_cast<int>(i + 1)})},
                            {"text", detailIds[i]},
                            {"columns", {{"item", "item1"}, {"qty", "11"}, {"price", "1.25"}}}});
        TJSONValue recdata =
            TJSONValue::array({{{"qop_recid1", {{{"rowno", "001"}, {"text", "0"}, {"columns", columns}}}}}});
        if (!grid.empty()) recdata.push_back({{"qop_recid2", grid}});
        TJSONValue saveData = {{"qopapp", "app1"},        {"username", "alice"},
                               {"password", "Sekr1t!pw"}, {"trace", "true"},
                               {"recordid", "0"},         {"changedrows", TJSONValue::object()}};
        return a->SaveForm(a->GetSaveFormPayLoad(saveData, "sinv", platform::JSONToString(recdata)), "sinv",
                           "qoapprove");
    }
    FormCall call;
    std::vector<std::string> detailIds;
    std::unique_ptr<TQoPEGActions> a;
};

// The make status row of record INV/00001 in `process`, naming the record.
inline void MakeStatusRow(dbmtest::TestDb& db, const std::string& process, double recordId,
                          const std::string& taskId) {
    Put(db, "qoactivetaskstatus",
        {{"taskid", taskId},
         {"taskname", "M"},
         {"tasktype", "make"},
         {"processname", process},
         {"keyvalue", "INV/00001"},
         {"transid", "sinv"},
         {"keyfield", "docno"},
         {"taskstatus", "made"},
         {"username", "alice"},
         {"recordid", "#" + platform::FloatToStr(recordId)},
         {"eventdatetime", "20240301080000000"}});
}

// Process P of form sinv: make M, approve A1 (with task parameters), A2; the make status row of record
// INV/00001 names `recordId`.
inline void Process(dbmtest::TestDb& db, double recordId) {
    ProcessFixture f(db);
    f.Master("P", "ptl_p");
    f.TimelineTable("ptl_p");
    f.Task("P", "M", "make", 1, {{"postnotify", "pn-M"}});
    f.Task("P", "A1", "approve", 2,
           {{"taskparams", "sinv.xamount,sinv.xnosuch,other.ycode,nodot"}, {"postnotify", "pn-A1"}});
    f.Task("P", "A2", "approve", 3, {{"timelinetitle", "Second look"}, {"postnotify", "pn-A2"}});
    const auto task = [&](const std::string& id, const std::string& name, const std::string& type,
                          const std::string& index, const std::string& stamp, const std::string& user) {
        Put(db, "qoactivetasks",
            {{"taskid", id},
             {"taskname", name},
             {"tasktype", type},
             {"processname", "P"},
             {"transid", "sinv"},
             {"keyfield", "docno"},
             {"keyvalue", "INV/00001"},
             {"indexno", "#" + index},
             {"priorindex", "#0"},
             {"eventdatetime", stamp},
             {"touser", user},
             {"displayicon", "ic-" + name},
             {"displaytitle", "Title " + name}});
    };
    task("t1", "M", "make", "1", "20240301080000000", "alice");
    task("t2", "A1", "approve", "2", "20240301080000000", "bob");
    task("t3", "A2", "approve", "3", "20240301080000000", "");
    db.admin().ExecuteDirect("update qoactivetasks set touser = null where taskid = 't3'");
    db.admin().ExecuteDirect("update qoactivetasks set subindexno = 2 where taskid = 't2'");
    MakeStatusRow(db, "P", recordId, "t1");
}

// The invoice tables, a saved invoice INV/00001 of amount 800 with `rows` grid rows and the process; answers
// the record id.
inline double Fixture(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                      const std::string& form = dbcallservertest::InvoiceForm(), int rows = 1) {
    storeservertest::MakeTables(db, kind, password, form);
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    const double rec = formdataservertest::SavedInvoice(db, kind, password, "800", rows);
    EXPECT_EQ(Rows(db, "select docno from sinv"), std::vector<std::string>{"INV/00001"});
    Process(db, rec);
    return rec;
}

inline void TaskFormSaved(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const double rec = Fixture(db, kind, s.password);
    const std::string id = platform::FloatToStr(rec);
    {
        Action x(db, kind, s.password);
        x.Request("t2", "A1", R"({"sinv.amount":"99.5","sinv.rate":"3","note":"n"})");
        const std::string result = x.Save();
        // The save takes the (empty) changed-row list out of the request, as the form's own save does.
        EXPECT_EQ(x.a->XMLDoc.Xml(),
                  platform::TXMLDocument::FromXML(
                      "<transaction qopapp=\"app1\" username=\"alice\" password=\"Sekr1t!pw\" trace=\"true\" "
                      "changedrows=\"\" recordid=\"" +
                      id + "\" transid=\"sinv\" recdata=\"\"><data transid=\"sinv\" recordid=\"" + id +
                      "\"><qop_recid1 rowno=\"001\">" + id +
                      "</qop_recid1><note rowno=\"001\">n</note><amount rowno=\"001\">99.5</amount>"
                      "<rate rowno=\"001\">3</rate><qop_recid2 rowno=\"001\">" +
                      x.detailIds.at(0) +
                      "</qop_recid2><item rowno=\"001\">item1</item><qty rowno=\"001\">11</qty>"
                      "<price rowno=\"001\">1.25</price></data></transaction>")
                      .Xml());
        const TJSONValue r = ParseJSON(platform::StringReplace(result, "*$*", ",", platform::rfReplaceAll));
        EXPECT_NE(result.find("\"recordid\":\"" + id + "\""), std::string::npos) << result;
        EXPECT_EQ(x.a->servicename, "QoApprove");
        EXPECT_EQ(x.a->sGlobKeyValue, "INV/00001");
        EXPECT_EQ(x.call.obj->DbCall->Parser->GetVarValue("docno"), "INV/00001");
        EXPECT_EQ(Rows(db, "select docno, rate from sinv where amount = 99.5"),
                  std::vector<std::string>{"INV/00001|3"});
        // No trace holds the request's password: the transaction XML is never traced.
        for (const std::string& line : x.call.trace)
            EXPECT_EQ(line.find("Sekr1t!pw"), std::string::npos) << line;
    }
    // A write the server refuses rolls back and fails the save.
    {
        Action x(db, kind, s.password);
        x.Request("t2", "A1", R"({"sinv.amount":"not a number"})");
        EXPECT_THROW(x.Save(), std::exception);
        EXPECT_EQ(Rows(db, "select count(*) from sinv where amount = 99.5"), std::vector<std::string>{"1"});
    }
    // Users who may only view the record, or whom no role grants the form, are refused a save.
    db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('viewer', 'sinv', 't', "
        "'<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"v\">0</c></tc></root>', 1)");
    for (const std::string& role : {std::string("viewer"), std::string("guest")}) {
        SCOPED_TRACE(role);
        Action x(db, kind, s.password);
        x.call.gf().userroles = role;
        x.Request("t2", "A1", R"({"sinv.amount":"1"})");
        EXPECT_EQ(x.Save(),
                  R"({"error":{"msg":"Access denied for saving this transaction","save":"failure"}})");
        EXPECT_EQ(Rows(db, "select count(*) from sinv where amount = 99.5"), std::vector<std::string>{"1"});
        Action y(db, kind, s.password);
        y.call.gf().userroles = role;
        y.Request("t2", "A1", R"({"remark":"1"})");
        EXPECT_EQ(
            y.Save(),
            R"({"result":{"msg":"Form data not found, so the given values registered into parser and SD."}})");
        EXPECT_EQ(y.call.obj->DbCall->StoreData->LastSavedRecordId, rec) << "the record is loaded";
    }
}

// The approve action's save of the invoice's task form with header amount 40, one grid row (record `sent`,
// item "changed") marked changed, and a deleted-row list naming the loaded row `deleted` (0-based) with its
// old values, in the form of the form's own save.
inline std::string SaveWithDeletedRow(Action& x, const std::string& sent, size_t deleted) {
    x.Request("t2", "A1", R"({"sinv.amount":"40"})");
    x.a->Sdef = std::make_unique<TStructDef>(*x.call.provider, "sinv", "", "");
    TJSONValue user = x.a->JsonObject["qoapprove"]["userdata"];
    x.a->bHasTstructData = x.a->HasTstructData(user, "sinv");
    TJSONValue columns = TJSONValue::object();
    for (auto& [k, v] : user.items()) columns[k] = v;
    const TJSONValue recdata =
        TJSONValue::array({{{"qop_recid1", {{{"rowno", "001"}, {"text", "0"}, {"columns", columns}}}}},
                           {{"qop_recid2",
                             {{{"rowno", "001"},
                               {"text", sent},
                               {"columns", {{"item", "changed"}, {"qty", "11"}, {"price", "1.25"}}}}}}}});
    const TJSONValue saveData = {{"qopapp", "app1"},
                                 {"username", "alice"},
                                 {"trace", "true"},
                                 {"recordid", "0"},
                                 {"changedrows", {{"dc2", "1"}}}};
    TJSONValue payload = x.a->GetSaveFormPayLoad(saveData, "sinv", platform::JSONToString(recdata));
    const std::string row = std::to_string(deleted + 1);
    payload["delrows"] = {{"dc2",
                           {{{"qop_recid2", x.detailIds.at(deleted)},
                             {"item", "item" + row},
                             {"qty", std::to_string(11 + deleted)},
                             {"price", "1.25"}}}}};
    return x.a->SaveForm(payload, "sinv", "qoapprove");
}

// A task-form save that deletes a grid row and changes another: the deleted-row list leaves the store before
// the values are submitted and the changed-row list is taken from the request, so the deleted row is gone,
// the changed one holds its new value and neither list is left in the transaction XML.
inline void TaskFormDeletesAndChangesRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const double rec = Fixture(db, kind, s.password, dbcallservertest::InvoiceForm(), 2);
    Action x(db, kind, s.password);
    ASSERT_EQ(x.detailIds.size(), 2u);
    const std::string result = SaveWithDeletedRow(x, x.detailIds[0], 1);
    EXPECT_NE(result.find("\"recordid\":\"" + platform::FloatToStr(rec) + "\""), std::string::npos) << result;
    EXPECT_EQ(Rows(db, "select sinvdetid, item from sinvdet"),
              std::vector<std::string>{x.detailIds[0] + "|changed"});
    EXPECT_EQ(Rows(db, "select amount from sinv"), std::vector<std::string>{"40"});
    const platform::TXMLNode root = x.call.obj->XMLDoc.DocumentElement();
    EXPECT_FALSE(root.FindNode("delrows"));
    EXPECT_FALSE(root.FindNode("changedrows"));
}

// The grid rows of a loaded record, as record id@row=item in store order; deleted rows at row -1.
inline std::vector<std::string> StoredItems(const TStoreData& sd) {
    std::vector<std::string> out;
    for (const auto& r : sd.FieldList)
        if (r->FrameNo == 2 && r->FieldName == "item")
            out.push_back(platform::FloatToStr(r->RecordId) + "@" + std::to_string(r->RowNo) + "=" +
                          r->Value);
    return out;
}

// Deleted rows of a task's form, whose record is loaded into the store before the lists are applied: the
// row the deleted-row list names by its record id goes, wherever it stands, and the client's first row
// may be the loaded second one.
inline void TaskFormDeletesTheListedRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const double rec = Fixture(db, kind, s.password, dbcallservertest::InvoiceForm(), 2);
    {
        // The deleted-row call alone on the loaded record, the list naming the second row.
        Action x(db, kind, s.password);
        ASSERT_EQ(x.detailIds.size(), 2u);
        TKMVDataObj& data = *x.call.obj;
        data.CreateAndSetDbCall("sinv", "", nullptr);
        data.DbCall->LoadData(rec);
        data.XMLDoc =
            platform::TXMLDocument::FromXML("<transaction><delrows><dc2><qop_recid2>" + x.detailIds[1] +
                                            "</qop_recid2><item>item2</item><qty>12</qty></dc2>"
                                            "</delrows></transaction>");
        data.RemoveDeletedWebRowsFromStoreDate();
        EXPECT_EQ(StoredItems(*data.DbCall->StoreData),
                  (std::vector<std::string>{x.detailIds[0] + "@1=item1", x.detailIds[1] + "@-1=item2"}));
    }
    // The whole save: row 1 deleted, the loaded row 2 sent as the client's first row with a new item.
    Action x(db, kind, s.password);
    const std::string result = SaveWithDeletedRow(x, x.detailIds.at(1), 0);
    EXPECT_NE(result.find("\"recordid\":\"" + platform::FloatToStr(rec) + "\""), std::string::npos) << result;
    EXPECT_EQ(Rows(db, "select sinvdetid, item, qty from sinvdet"),
              std::vector<std::string>{x.detailIds[1] + "|changed|11"});
}

// A form whose amount must be given: a save without one is refused with the form's error, and nothing
// changes.
inline void RefusedValidationChangesNothing(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password, dbcallservertest::AmountRequired());
    Action x(db, kind, s.password);
    x.Request("t2", "A1", R"({"sinv.amount":"","sinv.rate":"7"})");
    try {
        x.Save();
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), x.call.obj->DbCall->ErrorStr);
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(Rows(db, "select count(*) from sinv where amount = 800 and rate = 0"),
              std::vector<std::string>{"1"});
}

// Row counts and column values of bound look-ups: names checked, values bound, the "all rows" list.
inline void CountAndColumnLookups(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    db.admin().ExecuteDirect("update qoactivetasks set touser = '' where taskid = 't2'");
    db.admin().ExecuteDirect("update qoactivetasks set touser = 'carl' where taskid = 't3'");
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    using C = TQoPEGActions::TColumnCondition;
    struct Count {
        std::string table, fields;
        std::vector<C> where;
        std::string order;
        int rows;
    };
    for (const Count& c : std::vector<Count>{
             {"QoActiveTasks", "*", {}, "", 3},
             {"qoactivetasks", "taskid, touser", {{"processname", "p", true}}, "indexno desc, taskid", 3},
             {"qoactivetasks", "taskid", {{"processname", "Q", false}}, "", 0},
             {"qoactivetasks", "taskid", {{"tasktype", "APPROVE", true}, {"keyvalue", "INV/00001"}}, "", 2},
             {"qoactivetasks", "taskid", {{"keyvalue", "x' or '1'='1"}}, "", 0},
             {"qoactivetasks; delete from qoactivetasks", "*", {}, "", 0},
             {"qoactivetasks", "taskid from qoactivetasks --", {}, "", 0},
             {"qoactivetasks", "taskid", {{"1=1 or taskid", "x"}}, "", 0},
             {"qoactivetasks", "taskid", {}, "taskid; delete from qoactivetasks", 0},
         }) {
        SCOPED_TRACE(c.table + "/" + c.fields + "/" + c.order);
        EXPECT_EQ(a.GetDataRowCount(c.table, c.fields, c.where, c.order), c.rows);
    }
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetasks"), std::vector<std::string>{"3"});
    EXPECT_TRUE(std::any_of(x.call.trace.begin(), x.call.trace.end(), [](const std::string& l) {
        return l.rfind("Error in GetDataRowCount Invalid table name", 0) == 0;
    }));
    // The first row's value, or every non-empty one joined by ",".
    EXPECT_EQ(a.GetFieldDataFromDB("qoactivetasks", "touser", {}, "taskid", false), "alice");
    EXPECT_EQ(a.GetFieldDataFromDB("qoactivetasks", "touser", {}, "taskid", true), "alice,carl");
    EXPECT_EQ(a.GetFieldDataFromDB("qoactivetasks", "touser", {{"taskid", "none"}}, "", true), "");
    EXPECT_EQ(a.GetFieldDataFromDB("qoactivetasks", "touser,taskid", {}, "", true), "");
    EXPECT_TRUE(std::any_of(x.call.trace.begin(), x.call.trace.end(), [](const std::string& l) {
        return l.rfind("Error in GetFieldDataFromDB ", 0) == 0;
    }));
}

// The formula hooks SaveForm connects: the second transaction (load, save, end), the save of the task's
// form, and the copy of a saved record into a new one with field overrides.
inline void FormulaHooksOfTheTaskForm(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const double rec = Fixture(db, kind, s.password);
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    TSorvoEVAL& p = *x.call.obj->DbCall->Parser;
    TSorvoEVAL& validator = *x.call.obj->DbCall->Validate->Parser;
    ASSERT_TRUE(p.OnLoadTrans && p.OnEndTrans && p.OnSaveTrans && p.OnCopyTransAndSave && p.OnSendMail);
    EXPECT_EQ(p.OnEndTrans(), "") << "nothing open";
    const auto fails = [&](const std::string& transid, double id, const std::string& text) {
        try {
            p.OnLoadTrans(transid, id);
            ADD_FAILURE() << "no failure for " << transid;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        EXPECT_EQ(a.WithDbCall, nullptr);
        EXPECT_EQ(validator.WithTransStoreData(), nullptr);
    };
    fails("sinv", 0, "Recordid is 0 in WithTransaction call.");
    fails("", rec, "Transid is empty in WithTransaction call.");
    // The second transaction: its store is the validator's second store; a second load closes it.
    EXPECT_EQ(p.OnLoadTrans("sinv", rec), "");
    ASSERT_NE(a.WithDbCall, nullptr);
    EXPECT_EQ(validator.WithTransStoreData(), a.WithDbCall->StoreData.get());
    EXPECT_EQ(a.WithDbCall->StoreData->GetFieldValue("docno", 1), "INV/00001");
    fails("sinv", rec, "Exiting WithTransaction is not yet closed.");
    // Saved as it stands, without validation, while open.
    p.OnLoadTrans("sinv", rec);
    a.WithDbCall->SubmitValue("rate", "7", "", 0, 0, 0);
    EXPECT_EQ(p.OnSaveTrans(), "");
    EXPECT_EQ(Rows(db, "select docno, rate, amount from sinv"), std::vector<std::string>{"INV/00001|7|99.5"});
    EXPECT_EQ(p.OnEndTrans(), "");
    EXPECT_EQ(a.WithDbCall, nullptr);
    EXPECT_EQ(validator.WithTransStoreData(), nullptr);
    // Without one, the task's form itself is validated and saved.
    a.dbCall->SubmitValue("amount", "55", "", 0, 0, 0);
    EXPECT_EQ(p.OnSaveTrans(), "");
    EXPECT_EQ(Rows(db, "select docno, amount from sinv"), std::vector<std::string>{"INV/00001|55"});
    // A copy of the saved record with overrides: row 1's amount 500 (the text after a second comma left
    // out), rate from the parser's variable memo; items after an empty one are not applied.
    p.RegisterVar("memo", 'c', "3");
    const std::vector<std::string> dates = Rows(db, "select docdate from sinv");
    p.OnCopyTransAndSave("sinv", rec, "amount=1,500,99~rate=,:memo~plain~~docdate=1,01/01/2000");
    EXPECT_EQ(Rows(db, "select docno, amount, rate from sinv order by docno"),
              (std::vector<std::string>{"INV/00001|55|0", "INV/00002|500|3"}));
    EXPECT_EQ(Rows(db, "select docdate from sinv where docno = 'INV/00002'"), dates);
    // A copy that fails its validation saves nothing and raises its text.
    EXPECT_THROW(p.OnCopyTransAndSave("sinv", rec, "amount=1,not a number"), std::exception);
    EXPECT_EQ(Rows(db, "select count(*) from sinv"), std::vector<std::string>{"2"});
}

// SaveTrans stores the image files the data node names for the form's image fields.
inline void SaveTransStoresImageFields(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    std::string form = dbcallservertest::InvoiceForm();
    form.insert(
        form.find("<note "),
        "<pic cat=\"field\" dcno=\"1\"><a1>pic</a1><a2>Picture</a2><a3>Image</a3><a4>40</a4><a5>0</a5>"
        "<a6>Accept</a6><a7/><a9>True</a9><a12>True</a12><a15>True</a15></pic>");
    const double rec = Fixture(db, kind, s.password, form);
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    TSorvoEVAL& p = *x.call.obj->DbCall->Parser;
    const std::string start = x.call.gf().StartPath;
    platform::ForceDirectories(platform::NativePath(start));
    const std::string file =
        platform::NativePath(platform::IncludeTrailingPathDelimiter(start) + "photo.png");
    platform::WriteFileBytes(file, "PNGDATA");
    // No data node, then a node without the field: nothing stored.
    EXPECT_EQ(p.OnSaveTrans(), "");
    platform::TXMLDocument data = platform::TXMLDocument::FromXML("<data><other>x</other><pic/></data>");
    a.xnode = data.DocumentElement();
    EXPECT_EQ(p.OnSaveTrans(), "");
    EXPECT_EQ(Rows(db, "select count(*) from sinvpic"), std::vector<std::string>{"0"});
    // The named file goes into the field's image table under the record's id.
    data = platform::TXMLDocument::FromXML("<data><pic>photo.png</pic></data>");
    a.xnode = data.DocumentElement();
    EXPECT_EQ(p.OnSaveTrans(), "");
    EXPECT_EQ(Rows(db, "select recordid, ftype from sinvpic"),
              std::vector<std::string>{platform::FloatToStr(rec) + "|png"});
    // Names that are no bare file name are passed over with a trace, and store nothing.
    for (const std::string name : {"../photo.png", "..\\x.png", "C:photo.png", "sub/photo.png", ".."}) {
        SCOPED_TRACE(name);
        data = platform::TXMLDocument::FromXML("<data><pic>" + name + "</pic></data>");
        a.xnode = data.DocumentElement();
        EXPECT_EQ(p.OnSaveTrans(), "");
        EXPECT_TRUE(x.call.Traced("SaveTrans : the image file name " + name +
                                  " is not a bare file name; not stored."));
    }
    EXPECT_EQ(Rows(db, "select count(*) from sinvpic"), std::vector<std::string>{"1"});
    // A bare name of no file fails the save.
    data = platform::TXMLDocument::FromXML("<data><pic>nosuch.png</pic></data>");
    a.xnode = data.DocumentElement();
    try {
        p.OnSaveTrans();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not save image...");
    }
    a.xnode = platform::TXMLNode();
}

// A mail of a formula sent with the task form's values through the form's action engine (an SMTP sink on
// 127.0.0.1); the engine's own variables are back afterwards.
inline void MailOfATaskFormula(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "mail", {});
    db.StoreAppProps("<root><props><mail><host>127.0.0.1</host><port>" + std::to_string(sink.Port()) +
                         "</port><userid/><password/></mail></props></root>",
                     1);
    Put(db, "qousers", {{"username", "alice"}, {"email", "alice@example.test"}});
    Action x(db, kind, s.password);
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    TSorvoEVAL& engine = *x.call.obj->act->CoreParser;
    engine.RegisterVar("who", 'c', "engine");
    x.call.obj->DbCall->Parser->RegisterVar("who", 'c', "Acme");
    platform::TXMLDocument node = platform::TXMLDocument::FromXML(
        "<param><mailto>to@example.test</mailto><cc/><subject>For :who</subject><body><IO>Hello</IO></body>"
        "<msoutlook>false</msoutlook></param>");
    platform::TXMLNode root = node.DocumentElement();
    x.call.obj->DbCall->Parser->OnSendMail(root);
    const std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("Subject: For Acme"), std::string::npos) << mails[0];
    EXPECT_EQ(engine.GetVarValue("who"), "engine");
}

inline void RecordAndTaskLookups(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    const double rec = Fixture(db, kind, s.password);
    const std::string id = platform::FloatToStr(rec);
    Put(db, "qoactivetaskstatus",
        {{"taskid", "t2"}, {"taskstatus", "skipped"}, {"username", "carol"}, {"eventdatetime", "20240302"}});
    Put(db, "qoactivetaskstatus",
        {{"taskid", "t3"}, {"taskstatus", "approved"}, {"username", "dave"}, {"eventdatetime", "20240303"}});
    Put(db, "qoactivetaskstatus",
        {{"taskid", "t3"}, {"taskstatus", "approved"}, {"username", "erin"}, {"eventdatetime", "20240304"}});
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    const auto rows = [](std::unique_ptr<TXDS> q, const char* column) {
        std::vector<std::string> out;
        if (!q) return std::vector<std::string>{"<nil>"};
        for (q->first(); !q->eof(); q->next()) out.push_back(q->fieldbyname(column).AsString());
        return out;
    };
    struct Case {
        std::string what, got, expected;
    };
    const std::vector<Case> cases = {
        {"record of the make row", a.GetRecID("p", "SINV", "INV/00001"), id},
        {"no make row of the key", a.GetRecID("P", "sinv", "INV/2"), "0"},
        {"record of a task", a.GetRecIDUsingTaskId("t3"), id},
        {"record of no task", a.GetRecIDUsingTaskId("nosuch"), "0"},
        {"current task of a step", a.GetCurrentTaskID("P", "A2", "3", "sinv", "INV/00001"), "t3"},
        {"skipped task is no current task", a.GetCurrentTaskID("P", "A1", "2", "sinv", "INV/00001"), "0"},
        {"task type", a.GetTaskType("t2"), "approve"},
        {"display texts", a.GetDisplayTextDetails("T2"), "ic-A1$#$Title A1"},
        {"timeline title", a.GetTimeLineTitle("p", "a2", "SINV", "3"), "Second look"},
        {"process table by caption", a.GetProcessTable("p"), "ptl_p"},
        {"first user of a task", a.GetParentTaskUser("t3"), "dave"},
        {"no status rows", a.GetParentTaskUser("t1x"), ""},
        {"quoted task id", a.GetParentTaskUser("t3' or '1'='1"), ""},
        {"stamp", a.GetPEGEventDateTime(), kStamp},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(rows(a.GetTaskDataset("T2", true), "TaskName"), std::vector<std::string>{"A1"});
    EXPECT_EQ(rows(a.GetTaskDataset("t3", true), "TaskName"), std::vector<std::string>{});
    EXPECT_EQ(rows(a.GetTaskDataset("t3", false), "TaskName"), std::vector<std::string>{"A2"});
    EXPECT_EQ(rows(a.GetTaskDetails("t2"), "SubIndexNo"), std::vector<std::string>{"2"});
    EXPECT_EQ(rows(a.GetTaskDetails("t2' or '1'='1"), "TaskType"), std::vector<std::string>{});
    EXPECT_EQ(rows(a.GetParentTaskXDSOfSubTask("p", "a1", "inv/00001"), "TaskId"),
              std::vector<std::string>{"t2"});
    // The stamp is taken once per object.
    x.call.gf().Clock = [] { return platform::EncodeDateTime(2024, 3, 5, 9, 1, 0, 0); };
    EXPECT_EQ(a.GetPEGEventDateTime(), kStamp);
}

inline void EventRowsOfOneAction(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    x.Request("t2", "A1", R"({"sinv.amount":"99.5"})");
    x.Save();
    a.AddRecToQoActiveTaskStatus(a.JsonObject, "qoapprove");
    a.AddRecToQoTaskData("qoapprove", "t2", R"({"amount":"99.5"})", a.JsonObject);
    a.AddRecToQoProcess("P", "A1", "approve", "t2", "sinv", "INV/00001", "approved");
    EXPECT_EQ(Rows(db,
                   "select taskname, taskstatus, username, tasktype, indexno, subindexno, priorindex, "
                   "statusreason, statustext from qoactivetaskstatus where taskid = 't2'"),
              std::vector<std::string>{"A1|approved|alice|approve|2|2|0|ok|fine"});
    EXPECT_EQ(Rows(db, "select transid, keyfield, keyvalue, datavalues from qoactivetaskdata"),
              std::vector<std::string>{"sinv|docno|INV/00001|{\"amount\":\"99.5\"}"});
    EXPECT_EQ(
        Rows(db, "select taskname, taskstatus, keyfield, indexno, displayicon, displaytitle from ptl_p"),
        std::vector<std::string>{"A1|approved|docno|2|ic-A1|Title A1"});
    EXPECT_EQ(Rows(db, "select status, statustext, withdrawn from qopeg_sinv"),
              std::vector<std::string>{"0|P process is in progress.|F"});
    for (const char* t : {"qoactivetaskdata", "qoactivetaskparams", "qopeg_sinv", "ptl_p"})
        EXPECT_EQ(Rows(db, std::string("select distinct eventdatetime from ") + t),
                  std::vector<std::string>{kStamp})
            << t;
    EXPECT_EQ(Rows(db, "select eventdatetime from qoactivetaskstatus where taskid = 't2'"),
              std::vector<std::string>{kStamp});
    // The status row's input trace holds no secret.
    for (const std::string& line : x.call.trace) EXPECT_EQ(line.find("Sekr1t!pw"), std::string::npos) << line;

    // The parameters: the definition's items of this form filled, another form's kept, a bare name
    // dropped; the initiation and the action's stamp.
    const std::string doi = qopegactions::FormatTimeStamp("20240301080000000", x.call.gf());
    const std::string don = qopegactions::FormatTimeStamp(kStamp, x.call.gf());
    ASSERT_FALSE(doi.empty());
    EXPECT_EQ(Rows(db, "select taskname, taskstatus, keyvalue, taskparams from qoactivetaskparams"),
              std::vector<std::string>{"A1|approved|INV/00001|static.qo__don=" + don + ",static.qo__doi=" +
                                       doi + ",sinv.xamount=99.50,sinv.xnosuch=,other.ycode"});
    // A second action keeps the earlier items and rewrites only the last-action stamp.
    Action y(db, kind, s.password);
    y.call.gf().Clock = [] { return platform::EncodeDateTime(2024, 3, 6, 10, 0, 0, 0); };
    y.Request("t3", "A2", R"({"sinv.amount":"12"})");
    y.Save();
    y.a->bIsFinalApproval = true;
    y.a->AddRecToQoActiveTaskStatus(y.a->JsonObject, "qoapprove");
    y.a->AddRecToQoProcess("P", "A2", "approve", "t3", "sinv", "INV/00001", "approved");
    const std::string don2 = qopegactions::FormatTimeStamp("20240306100000000", y.call.gf());
    EXPECT_EQ(Rows(db, "select taskparams from qoactivetaskparams where taskname = 'A2'"),
              std::vector<std::string>{"static.qo__don=" + don2 + ",static.qo__doi=" + doi +
                                       ",sinv.xamount=99.50,sinv.xnosuch=,other.ycode"});
    EXPECT_EQ(
        Rows(db, "select status, statustext, recordid from qopeg_sinv"),
        std::vector<std::string>{"1|Task A2 is approved by alice.|" +
                                 Rows(db, "select recordid from qoactivetaskstatus where taskid = 't1'")[0]});
    // Read back, the values are registered under both names.
    Action z(db, kind, s.password);
    z.Request("t3", "A2", "{}");
    z.Save();
    z.a->GetTaskParams("P", "A2", "INV/00001", "sinv");
    TEVAL& p = *z.call.obj->DbCall->Parser;
    EXPECT_EQ(p.GetVarValue("sinv.xamount"), "99.50");
    EXPECT_EQ(p.GetVarValue("sinv.amount"), "99.50");
    EXPECT_EQ(p.GetVarValue("static.qo__doi"), doi);
    // A skipped task: a status row without parameters and no process row.
    z.a->JsonObject = y.a->JsonObject;
    z.a->servicename = "QoApprove";
    z.a->UpdateSkippedTask("t9", "A9", "docno");
    z.a->AddRecToQoProcess("P", "A9", "approve", "t9", "sinv", "INV/00001", "skipped");
    EXPECT_EQ(Rows(db, "select taskstatus, keyfield from qoactivetaskstatus where taskid = 't9'"),
              std::vector<std::string>{"skipped|docno"});
    EXPECT_EQ(Rows(db, "select count(*) from qoactivetaskparams where taskid = 't9'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(db, "select count(*) from ptl_p where taskid = 't9'"), std::vector<std::string>{"0"});
    EXPECT_EQ(publishtest::LogLines(x.call.session.dir / "error.log"), std::vector<std::string>{});
}

inline void NotificationsPushedOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    Fixture(db, kind, s.password);
    pegtest::PushPeer peer;
    Action x(db, kind, s.password);
    TQoPEGActions& a = *x.a;
    // Without a saved form nothing can be sent, and the action goes on.
    a.PushNotificationNew("t2", "P", "A1", "sinv", "docno", "INV/00001");
    EXPECT_NE(std::find(x.call.trace.begin(), x.call.trace.end(),
                        "Error in PublishMessageToRMQ : No form of the action was saved."),
              x.call.trace.end());
    x.Request("t2", "A1", "{}");
    x.Save();
    TEVAL& p = *x.call.obj->DbCall->Parser;
    p.RegisterVar("QoRMQAPIURL", 'c', peer.push->Url());
    p.RegisterVar("QoScriptsAPIURL", 'c', "http://127.0.0.1:9/scriptsapi");
    // Outside an action a notification goes at once.
    a.PushNotificationNew("t2", "P", "A1", "sinv", "docno", "INV/00001");
    EXPECT_EQ(peer.push->Requests().size(), 1u);
    EXPECT_TRUE(a.PublishMsgObjList.empty());
    // Within one: the acted-on task first, then the new tasks, at the end, each once.
    a.bAddPublishRMQObjtoList = true;
    a.PushNotificationNew("t2", "P", "A1", "sinv", "docno", "INV/00001");
    a.PublishMessageToRMQ("t3", "sinv", "P", "A2", "docno", "INV/00001", false, false, true, false);
    a.PublishMessageToRMQ("t1", "sinv", "P", "M", "docno", "INV/00001", false, false, true, false);
    EXPECT_EQ(peer.push->Requests().size(), 1u);
    a.PushMessagesToRMQ();
    a.PushMessagesToRMQ();
    const auto sent = peer.push->Requests();
    ASSERT_EQ(sent.size(), 4u);
    const std::vector<std::string> order{"t2", "t2", "t3", "t1"};
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(publishtest::Decode(sent[i]).data["payload"]["scriptsapi"]["taskid"], order[i]) << i;
    // The publisher's "^^dq" marks reach the queue as single quotes.
    a.bAddPublishRMQObjtoList = false;
    a.PushNotificationNew("t2", "P", "A1", "sinv", "docno", "INV^^dq1");
    ASSERT_EQ(peer.push->Requests().size(), 5u);
    EXPECT_EQ(publishtest::Decode(peer.push->Requests()[4]).data["payload"]["scriptsapi"]["keyvalue"],
              "INV'1");
    a.PushMessagesToRMQ();
    EXPECT_NE(std::find(x.call.trace.begin(), x.call.trace.end(),
                        "PushMessagesToRMQ/Messages processed already while adding tasks."),
              x.call.trace.end());
}

}  // namespace qopegactionstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_QOPEG_ACTIONS_SERVER_CASES(Suite, server, kind)                                                  \
    QO_SERVER_CASES(Suite, server, kind, qopegactionstest, TaskFormSaved, TaskFormDeletesAndChangesRows,    \
                    TaskFormDeletesTheListedRecord, RefusedValidationChangesNothing, CountAndColumnLookups, \
                    FormulaHooksOfTheTaskForm, SaveTransStoresImageFields, MailOfATaskFormula,              \
                    RecordAndTaskLookups, EventRowsOfOneAction, NotificationsPushedOnce)
