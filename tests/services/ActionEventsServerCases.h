#pragma once
// The form data object's action events on a real server, each through a walk of the action engine over
// the stored invoice form (and the sales order form where a task names another form): save from an action
// (new and edited, refused for a view-only record), load by key values and by the retried text lookup,
// delete and cancel (refused for letter "e"), the script delete of a named form, post rows into another
// form with a failing row, import into a grid from files in UTF-8 and windows-1252, and a fill from SQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "tests/services/FormDataServerCases.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/MDMapServerCases.h"
#include "transactions/uStoreData.h"

namespace actioneventstest {

using formdataservertest::FormCall;
using storeservertest::One;

// A call with the invoice form bound and its engine made, as a service call makes them.
struct ActionCall : FormCall {
    ActionCall(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
               const std::string& roles = "", const std::string& request = "<root transid=\"sinv\"/>")
        : FormCall(db, kind, password) {
        gf().userroles = roles.empty() ? "default" : roles;
        Request(request);
        obj->CreateAndSetDbCall("sinv", "", nullptr);
        obj->CreateActionObj("sinv", "tstructs");
        obj->DbCall->act = obj->act.get();
    }
    TDoCoreAction& a() { return *obj->act; }
    TDbCall& call() { return *obj->DbCall; }
    // Runs the steps (<s op="5" task="..">..</s>) as one action.
    std::string Run(const std::string& steps, bool breakOnError = false) {
        action = platform::TXMLDocument::FromXML("<act localnum=\"1\"" +
                                                 std::string(breakOnError ? " breakonerror=\"yes\"" : "") +
                                                 ">" + steps + "</act>");
        a().root = action.DocumentElement();
        return a().Execute();
    }
    std::string Messages() const {
        return obj->act->msgnode.substr(std::string(TDoCoreAction::MessageOpening).size());
    }
    std::string Commands() const {
        return obj->act->cmdnode.substr(std::string(TDoCoreAction::CommandOpening).size());
    }
    // A new invoice's header values and `rows` lines.
    void NewInvoice(const std::string& amount, int rows = 1) {
        TDbCall& c = call();
        c.SubmitValue("docno", "", "", 0, 0, 0);
        c.SubmitValue("docdate", "05/03/2024", "", 0, 0, 0);
        c.SubmitValue("amount", amount, "", 0, 0, 0);
        c.SubmitValue("customer", "Acme", "", 55, 0, 0);
        for (int r = 1; r <= rows; ++r) {
            c.SubmitValue("item", "item" + std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
            c.SubmitValue("sinvdetrow", "", "", 0, 0, 0);
        }
    }
    platform::TXMLDocument action;
};

inline std::string Step(const std::string& task, const std::string& params = "") {
    return "<s op=\"5\" task=\"" + task + "\">" + params + "</s>";
}

// A set-value step of (field, value, row) triples.
inline std::string SetValues(const std::vector<std::vector<std::string>>& triples) {
    std::string p = "<p>";
    for (const auto& t : triples) p += "<f>" + t[0] + "</f><v>" + t[1] + "</v><r>" + t[2] + "</r>";
    return Step("set value", p + "</p>");
}

// A control of role clerk giving `letter` when the amount is above 500.
inline void AmountControl(dbmtest::TestDb& db, const std::string& letter) {
    db.admin().ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('clerk', 'sinv', 't', "
        "'<root><tc><c f=\"amount\" d=\"n\" op=\"gt\" a=\"" +
        letter + "\">500</c></tc></root>', 1)");
}

// The invoice form with a required amount, stored, numbered from the sequence. Its customer is a
// source-key field whose query gives the record id first and the shown name second, so that a value
// posted by its name alone is looked up to its id.
inline void MakeForm(dbmtest::TestDb& db, const std::string& kind, const std::string& password) {
    storeservertest::MakeTables(
        db, kind, password,
        platform::StringReplace(dbcallservertest::AmountRequired(),
                                "<a22>select custname from customer</a22>",
                                "<a22>select customerid, custname from customer</a22>"));
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
}

inline std::string Id(double id) {
    return platform::FloatToStr(id);
}

inline void SaveFromActions(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    AmountControl(db, "v");
    {
        // New: values set by the action, then saved; generated number and record id in the message.
        ActionCall c(db, kind, s.password, "clerk");
        c.NewInvoice("10");
        const std::string result =
            c.Run(SetValues({{"amount", "250", ""}, {"qty", "4", "1"}}) + Step("save"));
        const double id = c.call().LastSavedId;
        ASSERT_GT(id, 0);
        EXPECT_EQ(result, Id(id) + "Transaction commited");
        EXPECT_EQ(c.a().RecId, Id(id));
        EXPECT_TRUE(c.a().SavedFromAction);
        EXPECT_EQ(c.Commands(), "{\"cmd\":\"action\",\"cmdval\":\"save\"},{\"cmd\":\"recid\",\"cmdval\":\"" +
                                    Id(id) + "\"},");
        EXPECT_EQ(c.call().AutoGenString, "Number-INV/00001");
        EXPECT_EQ(c.Messages(),
                  c.call().Struct->Caption + " Saved (Number-INV/00001),recordid=" + Id(id) + ",");
        EXPECT_EQ(One(db.admin(), "select concat(docno, ' ', amount) from sinv"), "INV/00001 250.00");
        EXPECT_EQ(One(db.admin(), "select qty from sinvdet"), "4");

        // Edited: the loaded record saved again by the next action.
        ActionCall e(db, kind, s.password, "clerk");
        e.call().LoadData(id);
        e.call().SubmitValue("item", "item1", "", 0, 0, 0);  // the client sends its grid rows again
        e.call().SubmitValue("qty", "4", "", 0, 0, 0);
        e.Run(SetValues({{"amount", "300", ""}}) + Step("save"));
        EXPECT_EQ(e.call().LastSavedId, id);
        const std::string m = e.Messages();
        EXPECT_EQ(m.substr(m.size() - Id(id).size() - 11), ",recordid=" + Id(id) + ",") << m;
        EXPECT_EQ(One(db.admin(), "select concat(count(*), ' ', max(amount)) from sinv"), "1 300.00");
    }
    // View only (a stored amount above 500): the save is refused and nothing changes.
    const double big = formdataservertest::SavedInvoice(db, kind, s.password, "800");
    ActionCall v(db, kind, s.password, "clerk");
    v.call().LoadData(big);
    v.obj->RegisterActiveRowValues(1, 1);
    EXPECT_EQ(v.obj->CheckForAccess("sinv"), "v");  // as the load of the call found it
    try {
        v.Run(SetValues({{"amount", "100", ""}}) + Step("save"));
        ADD_FAILURE() << "a view-only record is not saved";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Access denied for saving this transaction");
    }
    EXPECT_FALSE(v.a().SavedFromAction);
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv where amount = 800 and sinvid = " + Id(big)), "1");

    // A failed validation starts no transaction, flags the engine and names the field.
    ActionCall f(db, kind, s.password);
    f.NewInvoice("");
    try {
        f.obj->SaveFromAction();
        ADD_FAILURE() << "an empty amount is refused";
    } catch (const platform::Exception& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("\" , \"errfld\" : \"amount,"), std::string::npos) << m;
    }
    EXPECT_TRUE(f.a().ValidationErrorInAction && f.a().errorinactionsave);
    EXPECT_FALSE(f.session.dbm->InTransaction());
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "2");
}

// Two invoices whose docno the test sets.
inline std::vector<double> Numbered(dbmtest::TestDb& db, const std::string& kind, const std::string& password,
                                    const std::vector<std::string>& numbers) {
    std::vector<double> ids;
    for (const std::string& n : numbers) {
        ids.push_back(formdataservertest::SavedInvoice(db, kind, password, "10"));
        db.admin().ExecuteDirect("update sinv set docno = '" + n + "' where sinvid = " + Id(ids.back()));
    }
    return ids;
}

inline std::string LoadStep(const std::string& form, const std::string& keys) {
    return Step("load transaction",
                "<p><name>" + form + "</name><fieldvalues>" + keys + "</fieldvalues></p>");
}

inline void LoadByKeyValues(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    {
        dbmtest::Session session(db, kind, s.password);
        storeservertest::TestApp(session, "admin");
        TQoProvider provider(session.dbm.get());
        EXPECT_EQ(testsupport::MakeFormTablesFromFile(provider, testsupport::FormFixture("sord.xml")).log,
                  std::vector<std::string>{});
    }
    const std::vector<double> ids = Numbered(db, kind, s.password, {"A=1%", "A=1X", "A=100"});
    struct Case {
        std::string what, keys;
        double want;  // 0: nothing found
        bool retried;
    };
    const std::vector<Case> cases = {
        {"a text variable", "<k n=\"docno\" v=\":d\"/>", ids[0], false},
        {"the definition's own text: retried as text", "<k n=\"sinv.docno\" v=\"A=1%\"/>", ids[0], true},
        {"another form's key is left out", "<k n=\"sord.docno\" v=\"'A=100'\"/><k n=\"RecordID\" v=\":r\"/>",
         ids[2], false},
        {"no key value", "<k n=\"docno\" v=\":none\"/>", 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ActionCall c(db, kind, s.password);
        c.a().CoreParser->RegisterVar("d", 'c', "A=1%");
        c.a().CoreParser->RegisterVar("r", 'n', Id(ids[2]));
        c.trace.clear();
        c.Run(LoadStep("sinv", k.keys));
        EXPECT_EQ(c.a().CoreParser->GetVarValue("recordid"), k.want > 0 ? Id(k.want) : "");
        EXPECT_EQ(c.call().StoreData->LastSavedRecordId, k.want);
        EXPECT_EQ(c.call().transid(), "sinv");
        const std::string stored =
            k.want > 0 ? One(db.admin(), "select docno from sinv where sinvid = " + Id(k.want))
                       : std::string();
        EXPECT_EQ(c.call().StoreData->GetFieldValue("docno", 1), stored);
        EXPECT_EQ(c.Traced("Record to load : " + Id(k.want)), k.want > 0);
        EXPECT_EQ(c.Commands(), "");  // loaded into the current form
        EXPECT_EQ(c.Traced("SQL : select sinvid from sinv where docno like 'A=1!%' escape '!'"), k.retried);
    }
    // Another form: the client is sent there with the record id; the invoice stays bound and unloaded.
    ActionCall o(db, kind, s.password);
    db.admin().ExecuteDirect("insert into sorder (sorderid, docno) values (900, 'SO-1')");
    const double order = 900;
    const std::string result = o.Run(LoadStep("sord", "<k n=\"docno\" v=\"'SO-1'\"/>"));
    EXPECT_EQ(o.a().CoreParser->GetVarValue("recordid"), Id(order));
    EXPECT_TRUE(o.a().Moved_To_Other_Page);
    EXPECT_EQ(o.call().transid(), "sinv");
    EXPECT_EQ(o.call().StoreData->LastSavedRecordId, 0);
    EXPECT_TRUE(o.Traced("dbcall reassigned"));
    EXPECT_NE(o.Commands().find("\"cmd\":\"loadtstruct\",\"cmdval\":\"sord\""), std::string::npos)
        << o.Commands();
    EXPECT_NE(result.find("recordid=900"), std::string::npos) << result;

    // A record the user may not see (a control on its stored amount): refused, nothing left loaded.
    AmountControl(db, "n");
    const double big = Numbered(db, kind, s.password, {"BIG"}).front();
    db.admin().ExecuteDirect("update sinv set amount = 800 where sinvid = " + Id(big));
    ActionCall n(db, kind, s.password, "clerk");
    try {
        n.Run(LoadStep("sinv", "<k n=\"docno\" v=\"'BIG'\"/>"));
        ADD_FAILURE() << "a record without access is not loaded";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Access denied for this transaction");
    }
    EXPECT_EQ(n.call().StoreData->GetFieldValue("docno", 1), "");
}

inline void DeleteAndCancelFromActions(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    AmountControl(db, "e");
    const double small = formdataservertest::SavedInvoice(db, kind, s.password, "100", 2);
    const double big = formdataservertest::SavedInvoice(db, kind, s.password, "800", 2);
    const double other = formdataservertest::SavedInvoice(db, kind, s.password, "50", 1);
    const auto rows = [&](double id) {
        return One(db.admin(), "select count(*) from sinvdet where sinvid = " + Id(id));
    };
    // Letter "e" on the stored record: neither delete nor cancel.
    for (const char* task : {"delete transaction", "cancel transaction"}) {
        ActionCall c(db, kind, s.password, "clerk");
        c.a().RecId = Id(big);
        try {
            c.Run(Step(task));
            ADD_FAILURE() << task;
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), "Access denied for deleting this transaction");
        }
        EXPECT_EQ(
            One(db.admin(), "select concat(count(*), ' ', max(cancel)) from sinv where sinvid = " + Id(big)),
            "1 F");
        EXPECT_EQ(rows(big), "2");
    }
    // Cancel with the request's remarks, once.
    {
        ActionCall c(db, kind, s.password, "clerk",
                     "<root transid=\"sinv\"><cancelremarks>duplicate</cancelremarks></root>");
        c.a().RecId = Id(small);
        EXPECT_EQ(c.Run(Step("cancel transaction")), "refresh");
        EXPECT_EQ(c.Commands(), "{\"cmd\":\"refreshpage\",\"cmdval\":\"done\"},");
        EXPECT_EQ(c.Messages(), "Transaction has been canceled,");
        EXPECT_EQ(One(db.admin(),
                      "select concat(cancel, ' ', cancelremarks) from sinv where sinvid = " + Id(small)),
                  "T duplicate");
        ActionCall again(db, kind, s.password, "clerk");
        again.a().RecId = Id(small);
        EXPECT_EQ(again.Run(Step("cancel transaction")), "");
        EXPECT_EQ(again.Messages(), "Transaction already cancelled,");
        // A cancelled record is not deleted either.
        ActionCall del(db, kind, s.password, "clerk");
        del.a().RecId = Id(small);
        EXPECT_EQ(del.Run(Step("delete row")), "");
        EXPECT_EQ(del.Messages(), "Can not delete the cancelled transaction,");
        EXPECT_EQ(rows(small), "2");
    }
    // Delete: the record and its rows go.
    {
        ActionCall c(db, kind, s.password);
        c.a().RecId = Id(small);
        db.admin().ExecuteDirect("update sinv set cancel = 'F' where sinvid = " + Id(small));
        EXPECT_EQ(c.Run(Step("delete transaction")), "refresh");
        EXPECT_EQ(c.Commands(), "{\"cmd\":\"refreshpage\",\"cmdval\":\"done\"},");
        EXPECT_EQ(c.Messages(), "Transaction has been deleted,");
        EXPECT_EQ(One(db.admin(), "select count(*) from sinv where sinvid = " + Id(small)), "0");
        EXPECT_EQ(rows(small), "0");
    }
    // A script delete of a named form works on its own controller: the data object's record stays.
    {
        ActionCall c(db, kind, s.password);
        c.call().LoadData(big);
        c.a().CoreParser->RegisterVar("victim", 'n', Id(other));
        c.call().Validate->Parser->RegisterVar("victim", 'n', Id(other));
        EXPECT_EQ(c.obj->DeleteDataInScript("sinv", ":victim", "t"), "done");
        EXPECT_EQ(c.call().StoreData->LastSavedRecordId, big);
        EXPECT_EQ(platform::StrToFloat(c.call().StoreData->GetFieldValue("amount", 1)), 800);
        EXPECT_EQ(One(db.admin(), "select count(*) from sinv where sinvid = " + Id(other)), "0");
        EXPECT_EQ(rows(big), "2");
    }
}

inline void PostFromIviewRows(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    // A row of the report view posted as a new invoice; "bad" rows have no amount.
    const auto post = [](const std::string& amount) {
        return Step("post",
                    "<p><name>sinv</name><fieldvalues><a n=\"docdate\" v=\":dt\"/><a n=\"amount\" "
                    "v=\":" +
                        amount +
                        "\"/><a n=\"customer\" v=\":cust\"/><a n=\"item\" "
                        "v=\"it\"/></fieldvalues></p>");
    };
    const auto prepare = [](ActionCall& c) {
        TSorvoEVAL& p = *c.a().CoreParser;
        p.RegisterVar("dt", 'd', "05/03/2024");
        p.RegisterVar("good", 'n', "75");
        p.RegisterVar("bad", 'n', "");
        p.RegisterVar("it", 'c', "pen");
        p.RegisterVar("cust", 'c', "acme");  // a source-key field posted by its shown text
    };
    // Break on error: the failing row stops the list; the row before it is posted, the one after is not.
    {
        ActionCall c(db, kind, s.password);
        prepare(c);
        EXPECT_THROW(c.Run(post("good") + post("bad") + post("good"), true), platform::Exception);
        EXPECT_EQ(One(db.admin(), "select concat(count(*), ' ', max(amount)) from sinv"), "1 75.00");
        EXPECT_TRUE(c.a().ValidationErrorInAction);
        EXPECT_EQ(c.Messages().rfind("Transaction commited,", 0), 0u) << c.Messages();
        EXPECT_EQ(One(db.admin(), "select count(*) from qoerrorlog"), "1");
        EXPECT_FALSE(c.obj->DbCall);  // the post leaves the data object without a controller
        EXPECT_EQ(c.a().StoreData, nullptr);
    }
    // Without it the list goes on; one "Transaction commited" however many rows are posted.
    ActionCall c(db, kind, s.password);
    prepare(c);
    c.Run(post("bad") + post("good") + post("good"));
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv"), "3");
    EXPECT_EQ(One(db.admin(), "select count(*) from sinv where customer = 55"), "3");  // the listed id
    const std::string m = c.Messages();
    EXPECT_EQ(m.find("Transaction commited"), m.rfind("Transaction commited")) << m;
    EXPECT_NE(m.find("@error*"), std::string::npos) << m;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void GridImportAndFill(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    const std::string import = Step("import into grid",
                                    "<p><name>dc2</name><seperator>;</seperator><fieldvalues><a n=\"1\" "
                                    "v=\"item\"/><a n=\"2\" v=\"qty\"/></fieldvalues></p>");
    const auto items = [](ActionCall& c) {
        std::string out;
        TStoreData& sd = *c.call().StoreData;
        for (int r = 1; r <= sd.GetRowCount(2); ++r)
            out += sd.GetFieldValue("item", r) + "/" + sd.GetFieldValue("qty", r) + ",";
        return out;
    };
    struct Case {
        std::string what, bytes;
    };
    for (const Case& k : {Case{"UTF-8", "caf\xc3\xa9;2\r\nna\xc3\xafve;3\r\n"},
                          Case{"windows-1252", "caf\xe9;2\r\nna\xefve;3\r\n"}}) {
        SCOPED_TRACE(k.what);
        ActionCall c(db, kind, s.password);
        c.NewInvoice("10", 3);
        WriteBytes(platform::NativePath(c.gf().StartPath + "lines.csv"), k.bytes);
        c.a().CoreParser->RegisterVar("__file", 'c', "lines.csv");
        EXPECT_EQ(c.Run(import), "File imported to dc successfully");
        EXPECT_EQ(items(c), "caf\xc3\xa9/2,na\xc3\xafve/3,");
        c.Run(Step("save"));
        EXPECT_EQ(One(db.admin(), "select count(*) from sinvdet where sinvid = " + Id(c.call().LastSavedId)),
                  "2");
    }
    // A name that leaves the session folder finds nothing there.
    {
        ActionCall c(db, kind, s.password);
        WriteBytes(platform::NativePath(c.gf().StartPath + "../x.csv"), "x;1\r\n");
        c.a().CoreParser->RegisterVar("__file", 'c', "../x.csv");
        EXPECT_EQ(c.Run(import), "File not found");
        EXPECT_EQ(items(c), "");
    }
    // A fill from SQL fills the grid of the form being edited.
    db.admin().ExecuteDirect("create table sinvsrc (item varchar(20), qty numeric(5), ord numeric(3))");
    db.admin().ExecuteDirect("insert into sinvsrc values ('ink', 5, 1), ('pad', 6, 2)");
    ActionCall c(db, kind, s.password);
    c.NewInvoice("10", 1);
    const std::string fill =
        "&lt;task&gt;&lt;f&gt;&lt;sql&gt;select item, qty from sinvsrc order by "
        "ord&lt;/sql&gt;&lt;/f&gt;&lt;/task&gt;";
    c.Run(Step("fill", "<p><lines><l>" + fill + "</l></lines></p>"));
    EXPECT_EQ(items(c), "ink/5,pad/6,");
}

inline void ScriptLoadAndCancel(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    const std::vector<double> ids = Numbered(db, kind, s.password, {"S-1", "S-2"});
    {
        // Key values of a script: "~" between entries, a ":" value as the variable's literal.
        ActionCall c(db, kind, s.password);
        c.a().CoreParser->RegisterVar("d", 'c', "S-2");
        EXPECT_EQ(c.obj->LoadDataInScript("sinv", "docno = :d ~ nothing"), "sinv");
        EXPECT_EQ(c.call().StoreData->LastSavedRecordId, ids[1]);
        EXPECT_TRUE(c.Traced("Load Data in Script Function"));
        EXPECT_TRUE(c.Traced("SQL : select sinvid from sinv where docno = 'S-2'"));
    }
    {
        // The script cancels: the record id from a validator variable, the remarks given.
        ActionCall c(db, kind, s.password);
        c.call().Validate->Parser->RegisterVar("rid", 'n', Id(ids[0]));
        EXPECT_EQ(c.obj->CancelDataForScript("", ":rid", "by script"), "done");
        EXPECT_EQ(One(db.admin(),
                      "select concat(cancel, ' ', cancelremarks) from sinv where sinvid = " + Id(ids[0])),
                  "T by script");
        EXPECT_EQ(c.obj->CancelDataForScript("sinv", Id(ids[0]), "again"), "");
        EXPECT_EQ(c.Messages(), "Transaction has been canceled,Transaction already cancelled,");
        // Without a record id of its own: the engine's record.
        c.a().RecId = Id(ids[1]);
        EXPECT_EQ(c.obj->CancelDataForAction("by action"), "done");
        EXPECT_EQ(One(db.admin(),
                      "select concat(cancel, ' ', cancelremarks) from sinv where sinvid = " + Id(ids[1])),
                  "T by action");
    }
}

inline void IviewParameters(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeForm(db, kind, s.password);
    db.admin().ExecuteDirect(
        "insert into dez_iviewparams (dez_iviewparamsid, iname, pname, datatype) values (1, 'sales', "
        "'pfrom', "
        "'Date/Time'), (2, 'Sales', 'PCust', 'Character'), (3, 'other', 'pto', 'Numeric')");
    ActionCall c(db, kind, s.password);
    EXPECT_EQ(c.obj->GetIviewParamTypes("SALES",
                                        "select * from sinv where docdate >= :pfrom and customer = "
                                        ":pcust and amount < :pto"),
              "pfrom~d,pcust~c");
    EXPECT_EQ(c.obj->GetIviewParamTypes("sales", "select 1"), "");
    // The save of an iview definition hands the request's parameters to the validator.
    struct Case {
        std::string request;
        bool named;
        std::string list;
    };
    const std::vector<Case> cases = {
        {"<root/>", false, ""},
        {"<root><varlist><row><iviewparams>a~c,b~n</iviewparams></row></varlist></root>", true, "a~c,b~n"},
        {"<root><varlist><row><iname>sales</iname><SQL_editor_paramsql>select a from x where d = "
         ":pfrom</SQL_editor_paramsql></row></varlist></root>",
         true, "pfrom~d"},
        {"<root><varlist><row><other/></row></varlist></root>", false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.request);
        ActionCall v(db, kind, s.password, "", k.request);
        v.NewInvoice("10");
        v.obj->SaveFromAction();
        EXPECT_EQ(v.call().Validate->ForIviewDef, k.named);
        EXPECT_EQ(v.call().Validate->ivParamList, k.list);
    }
}

// A delete from an action reverses what the record posted to its master tables.
inline void DeleteFromActionReversesMasters(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, mdmapservertest::MappedForm());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    mdmapservertest::MappedClient m(db, kind, s.password);
    m.Fill({{"item1", "11", "1.25"}, {"item2", "12", "2.50"}}, "t");
    m.SaveWithMaps();
    const double id = m.sd->PrimaryTableId;
    ASSERT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 111.00 1.25", "item2 112.00 2.50", "item3 100.00 -"}));
    ActionCall c(db, kind, s.password);
    c.a().RecId = Id(id);
    EXPECT_EQ(c.Run(Step("delete transaction")), "refresh");
    EXPECT_EQ(mdmapservertest::Stock(a),
              (std::vector<std::string>{"item1 100.00 0.00", "item2 100.00 0.00", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "0");
    EXPECT_EQ(One(a, "select count(*) from sinv"), "0");
}

}  // namespace actioneventstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_ACTION_EVENTS_SERVER_CASES(Suite, server, kind)                                                 \
    QO_SERVER_CASES(Suite, server, kind, actioneventstest, SaveFromActions, LoadByKeyValues,               \
                    DeleteAndCancelFromActions, PostFromIviewRows, GridImportAndFill, ScriptLoadAndCancel, \
                    IviewParameters, DeleteFromActionReversesMasters)
